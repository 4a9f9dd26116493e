#include "run/trajectory_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// Writes go out once this much text has gathered.
constexpr std::size_t BlockSize = 1 << 20;

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

const char* Flag(bool on) { return on ? "T" : "F"; }

} // namespace

std::optional<TrajectoryFormat> TrajectoryFormatOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string ext = Lower(name.substr(dot));
    if (ext == ".xyz") return TrajectoryFormat::Xyz;
    if (ext == ".csv") return TrajectoryFormat::Csv;
    return std::nullopt;
}

const char* GroupSymbol(int group) {
    switch (group) {
    case 1: return "H";
    case 2: return "He";
    default: return "Li";
    }
}

std::string TrajectoryNumber(long double value) {
    char text[64];
    // to_chars ignores the locale; 21 significant digits identify every
    // 64-bit significand.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 21);
    return std::string(text, end.ptr);
}

TrajectoryWriter::TrajectoryWriter(const std::string& path, TrajectoryFormat format,
                                   const ModelSwitches& sw)
    : format_(format) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) error_ = std::strerror(errno);
    // The run's switches, as ASE reads them: booleans T/F, words as strings.
    switches_ = std::string(" kind=") + (sw.Zivuzudu ? "taon" : "gravon") +
                " pe=" + Flag(!sw.CheckBox1) + " pes1=" + Flag(!sw.CheckBox2) +
                " pes2=" + Flag(!sw.CheckBox3) + " power_pe=" + Flag(sw.CheckBox4) +
                " blockade=" + Flag(sw.Blockade);
    buffer_.reserve(BlockSize + (1 << 16));
    if (format_ == TrajectoryFormat::Csv) {
        buffer_ = "step,time,slot,group,x,y,z,ux,uy,uz\n";
        frameEnds_.push_back(buffer_.size());
    }
}

TrajectoryWriter::~TrajectoryWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void TrajectoryWriter::AppendNumber(long double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 21);
    buffer_.append(text, end.ptr);
}

bool TrajectoryWriter::WriteFrame(const StructureState& s, long long step) {
    if (!ok()) return false;
    const long double time = static_cast<long double>(step) * s.Dt;
    const std::string stepText = std::to_string(step);
    if (format_ == TrajectoryFormat::Xyz) {
        int present = 0;
        for (int k = 1; k <= MaxSlots; ++k)
            present += s.IsPresent(k) ? 1 : 0;
        buffer_ += std::to_string(present);
        buffer_ += "\nProperties=species:S:1:pos:R:3:velo:R:3:slot:I:1:group:I:1 step=";
        buffer_ += stepText;
        buffer_ += " time=";
        AppendNumber(time);
        buffer_ += " dt=";
        AppendNumber(s.Dt);
        buffer_ += switches_;
        buffer_ += '\n';
    }
    std::string timeText;
    if (format_ == TrajectoryFormat::Csv) timeText = stepText + ',' + TrajectoryNumber(time) + ',';
    const char sep = format_ == TrajectoryFormat::Xyz ? ' ' : ',';
    for (int k = 1; k <= MaxSlots; ++k) {
        if (!s.IsPresent(k)) continue;
        const int group = GroupOf(s, k);
        if (format_ == TrajectoryFormat::Xyz) {
            buffer_ += GroupSymbol(group);
        } else {
            buffer_ += timeText;
            buffer_ += std::to_string(k);
            buffer_ += ',';
            buffer_ += static_cast<char>('0' + group);
        }
        for (const long double v : {s.X[k], s.Y[k], s.Z[k], s.Ux[k], s.Uy[k], s.Uz[k]}) {
            buffer_ += sep;
            AppendNumber(v);
        }
        if (format_ == TrajectoryFormat::Xyz) {
            buffer_ += ' ';
            buffer_ += std::to_string(k);
            buffer_ += ' ';
            buffer_ += static_cast<char>('0' + group);
        }
        buffer_ += '\n';
    }
    lastStep_ = step;
    frameEnds_.push_back(buffer_.size());
    return buffer_.size() < BlockSize || Flush();
}

bool TrajectoryWriter::Flush() {
    std::size_t done = 0;
    while (ok() && done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) error_ = std::strerror(errno);
        else if (n == 0) error_ = std::strerror(EIO);
    }
    if (ok()) {
        written_ += static_cast<long long>(done);
    } else {
        // Readers choke on a frame cut mid-line: the file ends on the last
        // frame that went out whole, which also gives its space back.
        std::size_t whole = 0;
        for (const std::size_t end : frameEnds_)
            if (end <= done) whole = end;
        written_ += static_cast<long long>(whole);
        (void)::ftruncate(fd_, static_cast<off_t>(written_));
    }
    buffer_.clear();
    frameEnds_.clear();
    return ok();
}

bool TrajectoryWriter::Close() {
    if (fd_ < 0) return ok();
    Flush();
    if (::close(fd_) != 0 && ok()) error_ = std::strerror(errno);
    fd_ = -1;
    return ok();
}
