#include "run/run_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "run/output_file.h"
#include "storage/positioned_io.h"
#include "storage/structure_file.h"

namespace {

// Frames read between two questions to the progress function: about a
// quarter of a megabyte, a few milliseconds.
constexpr long long ProgressEvery = 64;

} // namespace

long long FramesIn(long long size) {
    return size < static_cast<long long>(RunHeaderSize)
               ? 0
               : (size - static_cast<long long>(RunHeaderSize)) / static_cast<long long>(RunFrameSize);
}

long long DataEnd(int fd, long long size) {
    // The first data at or after `at`; -1 when there is none, `at` itself
    // when the file system cannot tell holes from data.
    auto dataFrom = [fd](long long at) -> long long {
        const off_t found = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (found >= 0) return static_cast<long long>(found);
        return errno == ENXIO ? -1 : at;
    };
    if (size <= 0 || dataFrom(0) < 0) return 0;
    // Data at or after `low`, none at or after `high`: a bisection, some 40
    // calls for any size, however many holes the file has.
    long long low = 0, high = size;
    while (high - low > 1) {
        const long long middle = low + (high - low) / 2;
        const long long found = dataFrom(middle);
        if (found < 0 || found >= high) high = middle;
        else low = found;
    }
    return high;
}

void CheckStepOrder(const std::string& path, long long k, long long previousStep, long long step) {
    if (step < previousStep)
        throw RunFileError("'" + path + "' goes back to step " + std::to_string(step) + " at frame " +
                           std::to_string(k));
}

RunFileReader::RunFileReader(const std::string& path, const RunFileProgress& progress) : path_(path) {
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
    try {
        // A run killed while it wrote leaves at most a torn frame at the end;
        // a crash of the system may leave a few that never reached the disk.
        // Frames wholly in the holes past the data are zeros, never whole.
        const long long end = DataEnd(fd_, static_cast<long long>(info.st_size));
        const long long held = std::min(FramesIn(static_cast<long long>(info.st_size)),
                                        FramesIn(end + static_cast<long long>(RunFrameSize) - 1));
        long long k = held;
        while (k > 0 && k > held - TailWindow && !Whole(k - 1)) --k;
        if (k == 0 || k > held - TailWindow) {
            frameCount_ = k;
            return;
        }
        // A longer damaged stretch is no killed run: the run is what holds
        // from the first frame on.
        frameCount_ = Scan(held - TailWindow, progress, false).whole;
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

RunFileReader::~RunFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool RunFileReader::ReadFrameBytes(long long k, RunFrameBytes& bytes) const {
    return ReadAt(fd_, bytes.data(), bytes.size(), FrameOffset(k));
}

bool RunFileReader::Whole(long long k) const {
    RunFrameBytes bytes{};
    return ReadFrameBytes(k, bytes) && DecodeRunFrame(bytes);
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

RunFrame RunFileReader::frameInOrder(long long k) const {
    const RunFrame f = frame(k);
    RunFrameBytes bytes{};
    if (k > 0 && ReadFrameBytes(k - 1, bytes))
        if (const auto previous = DecodeRunFrame(bytes)) CheckStepOrder(path_, k, previous->step, f.step);
    return f;
}

RunFileReader::Check RunFileReader::checkFrames(long long count, const RunFileProgress& progress) const {
    return Scan(count < 0 ? frameCount_ : std::min(count, frameCount_), progress, true);
}

RunFileReader::Check RunFileReader::Scan(long long total, const RunFileProgress& progress, bool inOrder) const {
    Check check;
    long long previousStep = 0;
    RunFrameBytes bytes{};
    for (long long k = 0; k < total; ++k) {
        if (progress && k % ProgressEvery == 0 && !progress(k, total))
            throw RunFileCancelled("reading '" + path_ + "' was stopped");
        std::optional<RunFrame> f;
        if (ReadFrameBytes(k, bytes)) f = DecodeRunFrame(bytes);
        if (!f) {
            check.fault = "'" + path_ + "': frame " + std::to_string(k) + " is damaged";
            return check;
        }
        try {
            if (inOrder && k > 0) CheckStepOrder(path_, k, previousStep, f->step);
        } catch (const RunFileError& e) {
            check.fault = e.what();
            return check;
        }
        previousStep = f->step;
        check.whole = k + 1;
    }
    if (progress && !progress(total, total)) throw RunFileCancelled("reading '" + path_ + "' was stopped");
    return check;
}

StructureState RunFileReader::structure(long long k) const {
    const RunFrame f = frame(k);
    StructureState s;
    s.StructureRecord = f.record;
    LoadStructureRecord(s);
    s.Switches = f.switches;
    return s;
}
