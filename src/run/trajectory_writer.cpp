/*
 * Turns states into frames of text, gathers them in a buffer and sends them to the file in large
 * blocks. WriteFrame appends to the buffer and Flush empties it to the file; Checkpoint, Close,
 * CutBack and KeepOnly flush before they do their own work. In a continued run CutBack or KeepOnly
 * first settles which part of the file stays, and new frames follow from there. The count of bytes
 * written, the buffer and the list of frame ends describe one position together and must change
 * together. The first error is kept and stops later writes.
 */
#include "run/trajectory_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "storage/positioned_io.h"

namespace {

// Writes go out once this much text has gathered.
constexpr std::size_t BlockSize = 1 << 20;

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

const char* Flag(bool on) { return on ? "T" : "F"; }

// CutBack compares a file's first line with this text less its newline, and FramesStart takes its
// length as an offset, so a change here must be made in CutBack too.
constexpr std::string_view CsvHeader = "step,time,slot,group,x,y,z,ux,uy,uz\n";

} // namespace

// Looks at the last path component alone, so a dot in a directory name does not count.
// "runs.v2/Out.XYZ" gives ".xyz", "out.xyz.gz" gives ".gz" and so no format, and a bare ".xyz" is
// a name without extension.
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
    // A sign, 21 digits, a point and an exponent such as e-4951 come to 29 characters, so the
    // buffer is large enough.
    char text[64];
    // to_chars ignores the locale; 21 significant digits identify every
    // 64-bit significand.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 21);
    return std::string(text, end.ptr);
}

TrajectoryWriter::TrajectoryWriter(const std::string& path, TrajectoryFormat format,
                                   const ModelSwitches& sw, long long every)
    : path_(path), file_(path), fd_(file_.fd()), every_(every), format_(format) {
    if (::ftruncate(fd_, 0) != 0) throw OutputError("cannot write '" + path + "': " + std::strerror(errno), errno);
    Prepare(sw);
}

// Here written_ starts at 0 whatever the file holds. CutBack has to set it before frames are added
// to a file whose content is to stay, or they would go over its start.
TrajectoryWriter::TrajectoryWriter(const std::string& path, LockedOutput file, TrajectoryFormat format,
                                   const ModelSwitches& sw, long long every)
    : path_(path), file_(std::move(file)), fd_(file_.fd()), every_(every), format_(format) {
    Prepare(sw);
}

void TrajectoryWriter::Prepare(const ModelSwitches& sw) {
    // The run's switches, as ASE reads them: booleans T/F, words as strings.
    switches_ = std::string(" kind=") + (sw.Zivuzudu ? "taon" : "gravon") +
                " pe=" + Flag(!sw.pe_off) + " pes1=" + Flag(!sw.pes1_off) +
                " pes2=" + Flag(!sw.pes2_off) + " power_pe=" + Flag(sw.power_pe) +
                " blockade=" + Flag(sw.blockade);
    // WriteFrame flushes only after appending, so the buffer needs room for nearly a full block
    // and one more frame.
    buffer_.reserve(BlockSize + (1 << 16));
    if (format_ == TrajectoryFormat::Csv) {
        buffer_ = CsvHeader;
        // The header counts as a whole piece: if the first frame fails to go out in the same
        // flush, the file is cut back to the header's end.
        frameEnds_.push_back(buffer_.size());
    }
}

TrajectoryWriter::~TrajectoryWriter() = default;

// Keeps the first reason and drops later ones. The result is false in either case, so callers can
// return it directly.
bool TrajectoryWriter::Fail(int error) {
    if (ok()) error_ = std::strerror(error);
    return false;
}

bool TrajectoryWriter::Begin(StructureState& s, long long step) {
    // A continued run has its first frame already.
    if (lastStep_ < 0 && !WriteFrame(s, step)) return false;
    // The first frame is on the disk before the first step.
    return Checkpoint();
}

// The test is on the step number itself, so a run continued at 120 with every_ at 50 next writes
// at 150. every_ must not be 0.
bool TrajectoryWriter::AfterStep(StructureState& s, long long step) {
    return step % every_ != 0 || WriteFrame(s, step);
}

bool TrajectoryWriter::Finish(StructureState& s, long long step, RunEnd) {
    // When the last step is a multiple of every_, AfterStep has written it already; the comparison
    // prevents a second frame.
    if (ok() && lastStep_ != step) WriteFrame(s, step);
    return Checkpoint();
}

bool TrajectoryWriter::Checkpoint() {
    // After Close there is no descriptor left, and the answer is just whether an earlier write
    // failed.
    if (!ok() || fd_ < 0) return ok();
    if (!Flush()) return false;
    return ::fdatasync(fd_) == 0 || Fail(errno);
}

namespace {

// Reads a file line by line from its start, each with the offset after it.
class LineReader {
public:
    explicit LineReader(int fd) : fd(fd) {}
    // False at the end of the file or at a last line without its newline.
    bool Next(std::string& line) {
        for (;;) {
            const std::size_t end = buffer.find('\n', at);
            if (end != std::string::npos) {
                line.assign(buffer, at, end - at);
                // The newline counts too, so the offset is where the next line starts and can
                // serve as a place to cut the file.
                offset += static_cast<long long>(end + 1 - at);
                at = end + 1;
                return true;
            }
            // Drops the lines already returned and keeps the unfinished tail, to which the next
            // chunk is added.
            buffer.erase(0, at);
            at = 0;
            char chunk[1 << 16];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    long long offset = 0; // after the last line returned

private:
    int fd;
    std::string buffer;
    std::size_t at = 0;
};

// The number after "step=" in an XYZ comment line, or -1.
long long StepInComment(const std::string& comment) {
    const std::size_t at = comment.find(" step=");
    // 6 is the length of " step="; atoll stops at the blank after the digits, so " step=250 time="
    // gives 250.
    return at == std::string::npos ? -1 : std::atoll(comment.c_str() + at + 6);
}

} // namespace

// Reads from the start and moves `keep` on only after a frame proved whole and belonging to the
// run. The first frame that fails ends the scan, and it and what follows are cut off.
bool TrajectoryWriter::CutBack(long long step, int present, long long& lastKept) {
    lastKept = -1;
    if (!ok() || !Flush()) return false;
    if (::lseek(fd_, 0, SEEK_SET) != 0) return Fail(errno);
    LineReader lines(fd_);
    std::string line;
    long long keep = 0; // bytes of the whole frames kept
    bool first = true;
    // Whether a whole frame at `frameStep` belongs to the run continued at `step`.
    auto belongs = [&](long long frameStep) {
        // With every_ 100 and a run continued at 250, frames 0, 100 and 200 stay, but one at 250,
        // written when a run ended there, goes. The first frame is exempt since a run may start at
        // a step such as 30.
        return frameStep >= 0 && frameStep <= step && (first || frameStep % every_ == 0);
    };
    if (format_ == TrajectoryFormat::Xyz) {
        while (lines.Next(line)) {
            const long long count = std::atoll(line.c_str());
            std::string comment;
            if (count != present || !lines.Next(comment)) break;
            const long long frameStep = StepInComment(comment);
            long long read = 0;
            while (read < count && lines.Next(line)) ++read;
            if (read < count || !belongs(frameStep)) break;
            keep = lines.offset;
            lastKept = frameStep;
            first = false;
        }
    } else {
        // The header line, then `present` rows per frame.
        if (lines.Next(line) && line == "step,time,slot,group,x,y,z,ux,uy,uz") keep = lines.offset;
        long long rows = 0, frameStep = -1;
        while (keep > 0 && lines.Next(line)) {
            const long long rowStep = std::atoll(line.c_str());
            // CSV has no mark between frames: the first row sets the step, the others must repeat
            // it, and row number `present` completes the frame.
            if (rows == 0) frameStep = rowStep;
            if (rowStep != frameStep) break;
            if (++rows < present) continue;
            if (!belongs(frameStep)) break;
            keep = lines.offset;
            lastKept = frameStep;
            first = false;
            rows = 0;
        }
    }
    if (::ftruncate(fd_, static_cast<off_t>(keep)) != 0) return Fail(errno);
    written_ = keep;
    // This decides what Begin does: at -1 it writes a first frame, otherwise it adds none.
    lastStep_ = lastKept;
    buffer_.clear();
    frameEnds_.clear();
    if (format_ == TrajectoryFormat::Csv && keep == 0) {
        buffer_ = CsvHeader;
        frameEnds_.push_back(buffer_.size());
    }
    return true;
}

namespace {

void AppendNumber(std::string& to, long double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 21);
    to.append(text, end.ptr);
}

} // namespace

// The text must depend on nothing but the state, the step and the writer's fixed settings, because
// Holds builds it again and compares byte by byte.
void TrajectoryWriter::AppendFrame(std::string& to, const StructureState& s, long long step) const {
    // A product instead of a running sum gathers no rounding error over the steps and can be had
    // from any single frame.
    const long double time = static_cast<long double>(step) * s.Dt;
    const std::string stepText = std::to_string(step);
    if (format_ == TrajectoryFormat::Xyz) {
        int present = 0;
        for (int k = 1; k <= MaxSlots; ++k)
            present += s.IsPresent(k) ? 1 : 0;
        to += std::to_string(present);
        to += "\nProperties=species:S:1:pos:R:3:velo:R:3:slot:I:1:group:I:1 step=";
        to += stepText;
        to += " time=";
        AppendNumber(to, time);
        to += " dt=";
        AppendNumber(to, s.Dt);
        to += switches_;
        to += '\n';
    }
    std::string timeText;
    if (format_ == TrajectoryFormat::Csv) timeText = stepText + ',' + TrajectoryNumber(time) + ',';
    const char sep = format_ == TrajectoryFormat::Xyz ? ' ' : ',';
    for (int k = 1; k <= MaxSlots; ++k) {
        if (!s.IsPresent(k)) continue;
        const int group = GroupOf(s, k);
        // The columns follow the Properties text above, with slot and group last; CSV has them
        // before the numbers, as in CsvHeader.
        if (format_ == TrajectoryFormat::Xyz) {
            to += GroupSymbol(group);
        } else {
            to += timeText;
            to += std::to_string(k);
            to += ',';
            to += static_cast<char>('0' + group);
        }
        for (const long double v : {s.X[k], s.Y[k], s.Z[k], s.Ux[k], s.Uy[k], s.Uz[k]}) {
            to += sep;
            AppendNumber(to, v);
        }
        if (format_ == TrajectoryFormat::Xyz) {
            to += ' ';
            to += std::to_string(k);
            to += ' ';
            to += static_cast<char>('0' + group);
        }
        to += '\n';
    }
}

bool TrajectoryWriter::WriteFrame(const StructureState& s, long long step) {
    if (!ok()) return false;
    AppendFrame(buffer_, s, step);
    // Set as soon as the frame is buffered, so it can be ahead of what the file holds.
    lastStep_ = step;
    frameEnds_.push_back(buffer_.size());
    return buffer_.size() < BlockSize || Flush();
}

long long TrajectoryWriter::FramesStart() const {
    return format_ == TrajectoryFormat::Csv && size() > 0 ? static_cast<long long>(CsvHeader.size()) : 0;
}

bool TrajectoryWriter::Holds(long long offset, const StructureState& s, long long step, long long& size) const {
    std::string text;
    AppendFrame(text, s, step);
    size = static_cast<long long>(text.size());
    // Text still in the buffer does not count, only what has been written.
    if (offset + size > written_) return false;
    std::string held(text.size(), '\0');
    return ReadAt(fd_, held.data(), held.size(), offset) && held == text;
}

// `bytes` must not exceed the file's size, since ftruncate would then lengthen it with zero bytes.
// The flush comes first so that written_ covers all frames when the two are compared.
bool TrajectoryWriter::KeepOnly(long long bytes, long long lastStep) {
    if (!ok() || !Flush()) return false;
    if (bytes == written_) return true;
    if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return Fail(errno);
    written_ = bytes;
    lastStep_ = lastStep;
    return true;
}

bool TrajectoryWriter::Flush() {
    std::size_t done = 0;
    if (ok()) {
        if (const int error = WriteAt(fd_, buffer_.data(), buffer_.size(), written_, &done))
            error_ = std::strerror(error);
    }
    if (ok()) {
        written_ += static_cast<long long>(done);
    } else {
        // Readers choke on a frame cut mid-line: the file ends on the last
        // frame that went out whole, which also gives its space back.
        std::size_t whole = 0;
        // The ends rise, so the last one within `done` wins. With frames ending at 4000, 8000 and
        // 12000 and 9500 bytes written, `whole` is 8000 and the other 1500 bytes are cut off.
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
    // The descriptor belongs to file_ and is only borrowed here. At -1 it makes a later Close or
    // Checkpoint do nothing.
    fd_ = -1;
    file_ = LockedOutput();
    return ok();
}
