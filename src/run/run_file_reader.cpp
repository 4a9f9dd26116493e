#include "run/run_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run/output_file.h"
#include "run/positioned_io.h"
#include "storage/structure_file.h"

long long FramesIn(long long size) {
    return size < static_cast<long long>(RunHeaderSize)
               ? 0
               : (size - static_cast<long long>(RunHeaderSize)) / static_cast<long long>(RunFrameSize);
}

RunFileReader::RunFileReader(const std::string& path) : path_(path) {
    auto fail = [&](const std::string& reason, int error) -> void {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        throw RunFileError("cannot open '" + path + "': " + reason, error, true);
    };
    if (path.find('\0') != std::string::npos) fail(std::strerror(ENOENT), ENOENT);
    if (const std::string why = WhyNotRegular(path); !why.empty()) fail(why, 0);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno), errno);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(std::strerror(errno), errno);
    if (!S_ISREG(info.st_mode)) fail("is not a regular file", 0);
    RunHeaderBytes header{};
    const auto every = ReadAt(fd_, header.data(), header.size(), 0) ? DecodeRunHeader(header) : std::nullopt;
    if (!every) {
        ::close(fd_);
        fd_ = -1;
        throw RunFileError("'" + path + "' is not a run file");
    }
    every_ = *every;
    // A run killed while it wrote leaves at most a torn frame at the end;
    // a crash of the system may leave a few that never reached the disk.
    frameCount_ = FramesIn(info.st_size);
    RunFrameBytes bytes{};
    while (frameCount_ > 0 && !(ReadFrameBytes(frameCount_ - 1, bytes) && DecodeRunFrame(bytes)))
        --frameCount_;
}

RunFileReader::~RunFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool RunFileReader::ReadFrameBytes(long long k, RunFrameBytes& bytes) const {
    return ReadAt(fd_, bytes.data(), bytes.size(), FrameOffset(k));
}

RunFrame RunFileReader::frame(long long k) const {
    if (k < 0 || k >= frameCount_)
        throw RunFileError("'" + path_ + "' has no frame " + std::to_string(k));
    RunFrameBytes bytes{};
    if (!ReadFrameBytes(k, bytes))
        throw RunFileError("cannot read '" + path_ + "': " + std::strerror(errno ? errno : EIO));
    const auto frame = DecodeRunFrame(bytes);
    if (!frame) throw RunFileError("'" + path_ + "': frame " + std::to_string(k) + " is damaged");
    return *frame;
}

StructureState RunFileReader::structure(long long k) const {
    const RunFrame f = frame(k);
    StructureState s;
    s.StructureRecord = f.record;
    LoadStructureRecord(s);
    s.Switches = f.switches;
    return s;
}
