#include "run/run_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "run/output_file.h"
#include "run/run_file_reader.h"
#include "run/positioned_io.h"
#include "storage/structure_file.h"
#include "storage/user_folders.h"

namespace {

constexpr const char* HistoryPrefix = "history-";
constexpr const char* HistorySuffix = ".orbr";

[[noreturn]] void Refuse(const std::string& path, int error) {
    throw OutputError("cannot write '" + path + "': " + std::strerror(error), error);
}

void MakeFolder(const std::string& folder) {
    // Each missing level is made private; levels already there stay as they are.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string level = folder.substr(0, at);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) Refuse(folder, errno);
    }
}

// A history file nobody holds locked belongs to a process that has ended.
void RemoveLeftOvers(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(HistoryPrefix, 0) != 0 || name.size() < std::strlen(HistorySuffix) ||
            name.compare(name.size() - std::strlen(HistorySuffix), std::string::npos, HistorySuffix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

std::string RunHistory::DefaultFolder() { return UserFolder("XDG_CACHE_HOME", ".cache"); }

RunHistory::RunHistory(StepFunction step, const std::string& folder, long long every, long long capBytes)
    : step_(step), every_(std::max(every, 1LL)), spacing_(every_),
      capFrames_(std::max((capBytes - static_cast<long long>(RunHeaderSize)) / static_cast<long long>(RunFrameSize), 4LL)) {
    MakeFolder(folder);
    RemoveLeftOvers(folder);
    for (int n = 0;; ++n) {
        path_ = folder + "/" + HistoryPrefix + std::to_string(::getpid()) + "-" + std::to_string(n) + HistorySuffix;
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) break;
        if (errno != EEXIST || n > 1000) Refuse(path_, errno);
    }
    // The lock says the file is in use; it goes with the process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlink(path_.c_str());
        ::close(fd_);
        Refuse(path_, error);
    }
    Clear();
}

RunHistory::~RunHistory() {
    ::unlink(path_.c_str());
    ::close(fd_);
}

void RunHistory::Clear() {
    steps_.clear();
    reasons_.clear();
    present_ = -1;
    spacing_ = every_;
    cacheFrame_ = cacheStep_ = -1;
    error_.clear();
    const RunHeaderBytes header = EncodeRunHeader(spacing_);
    if (::ftruncate(fd_, 0) != 0) {
        Fail(std::strerror(errno));
        return;
    }
    if (const int error = WriteAt(fd_, header.data(), header.size(), 0)) Fail(std::strerror(error));
}

void RunHistory::Import(const std::string& path) {
    Clear();
    try {
        const RunFileReader reader(path);
        if (reader.frameCount() == 0) throw RunFileError("'" + path + "' holds no frame");
        for (long long k = 0; k < reader.frameCount(); ++k) {
            const RunFrame frame = reader.frame(k);
            if (!steps_.empty()) CheckStepOrder(path, k, steps_.back(), frame.step);
            const RunFrameBytes bytes = EncodeRunFrame(frame);
            if (const int error = WriteAt(fd_, bytes.data(), bytes.size(), FrameOffset(frameCount())))
                throw OutputError("cannot write '" + path_ + "': " + std::strerror(error), error);
            steps_.push_back(frame.step);
            reasons_.push_back(frame.reason);
            last_ = {frame.record, SwitchByte(frame.switches)};
            present_ = frame.step;
            if (frameCount() > capFrames_) Thin();
        }
    } catch (...) {
        // Half a run would pass for a whole one.
        Clear();
        throw;
    }
}

long long RunHistory::firstStep() const { return steps_.empty() ? -1 : steps_.front(); }
long long RunHistory::lastStep() const { return present_; }

long long RunHistory::fileBytes() const {
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool RunHistory::Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
}

RunHistory::Fingerprint RunHistory::FingerprintOf(StructureState& s) {
    FillStructureRecord(s);
    return {s.StructureRecord, SwitchByte(s.Switches)};
}

bool RunHistory::Write(StructureState& s, long long step, FrameReason reason) {
    if (!error_.empty()) return false;
    const RunFrame frame = FrameOf(s, step, reason);
    const RunFrameBytes bytes = EncodeRunFrame(frame);
    const long long k = frameCount();
    if (const int error = WriteAt(fd_, bytes.data(), bytes.size(), FrameOffset(k))) {
        (void)::ftruncate(fd_, static_cast<off_t>(FrameOffset(k)));
        return Fail(std::strerror(error));
    }
    steps_.push_back(step);
    reasons_.push_back(reason);
    last_ = {frame.record, SwitchByte(frame.switches)};
    if (frameSeconds_ > 0) lastFrameTime_ = std::chrono::steady_clock::now();
    if (frameCount() > capFrames_) Thin();
    return error_.empty();
}

bool RunHistory::Begin(StructureState& s, long long step) {
    if (!error_.empty()) return false;
    if (steps_.empty() || step != present_) {
        Clear();
        present_ = step;
        return Write(s, step, FrameReason::Start);
    }
    return BeforeStep(s, step);
}

bool RunHistory::BeforeStep(StructureState& s, long long step) {
    if (!error_.empty()) return false;
    // Cleared during the run (a new structure): it starts here.
    if (steps_.empty()) return Begin(s, step);
    if (FingerprintOf(s) == last_) return true;
    return Write(s, step, FrameReason::Change);
}

bool RunHistory::AfterStep(StructureState& s, long long step) {
    if (!error_.empty()) return false;
    present_ = step;
    if (step % spacing_ == 0) return Write(s, step, FrameReason::Every);
    if (frameSeconds_ > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - lastFrameTime_).count() >=
                                 frameSeconds_)
        return Write(s, step, FrameReason::Time);
    last_ = FingerprintOf(s);
    return true;
}

RunFrame RunHistory::ReadFrame(long long k) const {
    RunFrameBytes bytes{};
    if (!ReadAt(fd_, bytes.data(), bytes.size(), FrameOffset(k)))
        throw RunFileError("cannot read '" + path_ + "': " + std::strerror(errno ? errno : EIO));
    const auto frame = DecodeRunFrame(bytes);
    if (!frame) throw RunFileError("'" + path_ + "' is damaged at frame " + std::to_string(k));
    return *frame;
}

StructureState RunHistory::StateAt(long long step) {
    if (steps_.empty() || step < steps_.front() || step > present_)
        throw RunFileError("'" + path_ + "' does not hold step " + std::to_string(step));
    // The last frame at or before the step: of several at one step, the
    // last holds what the next step started from.
    const auto k = static_cast<long long>(std::upper_bound(steps_.begin(), steps_.end(), step) - steps_.begin()) - 1;
    if (cacheFrame_ != k || cacheStep_ > step) {
        const RunFrame frame = ReadFrame(k);
        cache_ = StructureState();
        cache_.StructureRecord = frame.record;
        LoadStructureRecord(cache_);
        cache_.Switches = frame.switches;
        cache_.StepCount = static_cast<std::int32_t>(frame.step);
        cacheFrame_ = k;
        cacheStep_ = frame.step;
    }
    long long at = cacheStep_;
    cacheFrame_ = cacheStep_ = -1; // a fault leaves no state to go on from
    for (; at < step; ++at) step_(cache_);
    cache_.StepCount = static_cast<std::int32_t>(step);
    cacheFrame_ = k;
    cacheStep_ = step;
    // The record is the one of this step, with the frame's reserved bytes.
    FillStructureRecord(cache_);
    return cache_;
}

StructureState RunHistory::ContinueFrom(long long step) {
    StructureState s = StateAt(step);
    const auto keep = static_cast<long long>(std::upper_bound(steps_.begin(), steps_.end(), step) - steps_.begin());
    steps_.resize(static_cast<std::size_t>(keep));
    reasons_.resize(static_cast<std::size_t>(keep));
    if (::ftruncate(fd_, static_cast<off_t>(FrameOffset(keep))) != 0) Fail(std::strerror(errno));
    present_ = step;
    last_ = FingerprintOf(s);
    return s;
}

void RunHistory::Compact(const std::vector<bool>& keep) {
    long long to = 0;
    RunFrameBytes bytes{};
    for (long long from = 0; from < frameCount(); ++from) {
        if (!keep[static_cast<std::size_t>(from)]) continue;
        if (from != to) {
            if (!ReadAt(fd_, bytes.data(), bytes.size(), FrameOffset(from))) {
                Fail(std::strerror(errno ? errno : EIO));
                return;
            }
            if (const int error = WriteAt(fd_, bytes.data(), bytes.size(), FrameOffset(to))) {
                Fail(std::strerror(error));
                return;
            }
            steps_[static_cast<std::size_t>(to)] = steps_[static_cast<std::size_t>(from)];
            reasons_[static_cast<std::size_t>(to)] = reasons_[static_cast<std::size_t>(from)];
        }
        ++to;
    }
    steps_.resize(static_cast<std::size_t>(to));
    reasons_.resize(static_cast<std::size_t>(to));
    if (::ftruncate(fd_, static_cast<off_t>(FrameOffset(to))) != 0) Fail(std::strerror(errno));
    cacheFrame_ = cacheStep_ = -1;
}

void RunHistory::Thin() {
    const std::size_t n = steps_.size();
    std::vector<bool> keep(n, true);
    // Every other interval frame goes; a frame of a change is needed to
    // rebuild the steps after it, and the newest is where the run goes on.
    spacing_ *= 2;
    for (std::size_t k = 0; k + 1 < n; ++k)
        if ((reasons_[k] == FrameReason::Every && steps_[k] % spacing_ != 0) || reasons_[k] == FrameReason::Time)
            keep[k] = false;
    long long kept = std::count(keep.begin(), keep.end(), true);
    // Too many changes: the oldest frames go, down to half the cap.
    for (std::size_t k = 0; k + 1 < n && kept > capFrames_ / 2; ++k)
        if (keep[k]) {
            keep[k] = false;
            --kept;
        }
    Compact(keep);
    const RunHeaderBytes header = EncodeRunHeader(spacing_);
    if (const int error = WriteAt(fd_, header.data(), header.size(), 0)) Fail(std::strerror(error));
}
