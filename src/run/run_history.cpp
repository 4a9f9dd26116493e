#include "run/run_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "run/output_file.h"
#include "run/run_file_reader.h"
#include "storage/positioned_io.h"
#include "storage/structure_file.h"
#include "storage/user_folders.h"
#include <utility>

namespace {

constexpr const char* HistoryPrefix = "history-";
constexpr const char* HistorySuffix = ".orbr";
constexpr const char* NoteSuffix = ".note";
// Names the run file an imported history begins with.
constexpr const char* OpenedSuffix = ".opened";
constexpr const char* OpenedMagic = "orbelin imported run 1";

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

bool IsHistoryName(const std::string& name) {
    const std::size_t suffix = std::strlen(HistorySuffix);
    return name.rfind(HistoryPrefix, 0) == 0 && name.size() > suffix &&
           name.compare(name.size() - suffix, std::string::npos, HistorySuffix) == 0;
}

// A file kept beside the history at `path`.
std::string Beside(const std::string& path, const char* ending) {
    const std::size_t suffix = std::strlen(HistorySuffix);
    const bool named = path.size() > suffix && path.compare(path.size() - suffix, suffix, HistorySuffix) == 0;
    return (named ? path.substr(0, path.size() - suffix) : path) + ending;
}

std::string NotePath(const std::string& path) { return Beside(path, NoteSuffix); }
std::string OpenedPath(const std::string& path) { return Beside(path, OpenedSuffix); }

long long ChangedAt(const struct stat& info) {
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

// What tells one frame from another: the checksum of its bytes before its
// own checksum (with it, every whole frame sums to the same).
std::uint32_t FrameSum(const RunFrameBytes& bytes) { return Crc32(bytes.data(), bytes.size() - 4); }

// The checksum of frame k; false when it cannot be read.
bool SumOf(int fd, long long k, std::uint32_t& sum) {
    RunFrameBytes bytes{};
    if (!ReadAt(fd, bytes.data(), bytes.size(), FrameOffset(k))) return false;
    sum = FrameSum(bytes);
    return true;
}

// Writes `bytes` to `path` whole, or leaves what was there; 0 or the errno.
int WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string part = path + ".part";
    ::unlink(part.c_str());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = WriteAt(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    if (error == 0 && ::rename(part.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(part.c_str());
    return error;
}

// A small file of the user's own, read whole; false when there is none.
bool ReadSmall(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool read = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= (1 << 16)) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        read = ReadAt(fd, bytes.data(), bytes.size(), 0);
    }
    ::close(fd);
    return read;
}

// Opens a history of the user's own, in a private folder of the user's,
// that nobody holds locked, and locks it; -1 when it is not one.
int TakeLeftOver(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!PrivateFolderFault(folder).empty()) return -1;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

std::string RunHistory::DefaultFolder() { return UserFolder("XDG_CACHE_HOME", ".cache"); }

std::vector<std::string> RunHistory::LeftBehind(const std::string& folder) {
    std::vector<std::pair<long long, std::string>> found;
    if (!PrivateFolderFault(folder).empty()) return {};
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsHistoryName(name)) continue;
        const std::string path = folder + "/" + name;
        const int fd = TakeLeftOver(path);
        if (fd < 0) continue;
        struct stat info {};
        ::fstat(fd, &info);
        found.emplace_back(static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec, path);
        ::close(fd);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    for (auto& [when, path] : found) paths.push_back(std::move(path));
    return paths;
}

std::string RunHistory::NoteOf(const std::string& path) {
    const int fd = ::open(NotePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes;
    struct stat info {};
    // A note is a few lines and the commentary: more is no note of ours.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= (16 << 20)) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        if (!ReadAt(fd, bytes.data(), bytes.size(), 0)) bytes.clear();
    }
    ::close(fd);
    return bytes;
}

void RunHistory::Discard(const std::string& path) {
    // Only a history nobody holds goes.
    const int fd = TakeLeftOver(path);
    if (fd < 0) return;
    ::unlink(NotePath(path).c_str());
    ::unlink(OpenedPath(path).c_str());
    ::unlink(path.c_str());
    ::close(fd);
}

RunHistory::RunHistory(StepFunction step, long long every, long long capBytes)
    : step_(step), every_(std::max(every, 1LL)), spacing_(every_),
      capFrames_(std::max((capBytes - static_cast<long long>(RunHeaderSize)) / static_cast<long long>(RunFrameSize), 4LL)) {}

RunHistory::RunHistory(StepFunction step, const std::string& folder, long long every, long long capBytes)
    : RunHistory(step, every, capBytes) {
    MakeFolder(folder);
    // Another user's folder, or one others may write, could take the
    // history away or lead it elsewhere.
    if (const std::string fault = PrivateFolderFault(folder); !fault.empty())
        throw OutputError("runs are not kept in '" + folder + "': " + fault, EACCES);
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

std::unique_ptr<RunHistory> RunHistory::Adopt(StepFunction step, const std::string& path, long long capBytes) {
    const int fd = TakeLeftOver(path);
    if (fd < 0) throw OutputError("'" + path + "' is in use or is not a run history of yours", EBUSY);
    std::unique_ptr<RunHistory> history;
    bool withOpened = false;
    try {
        const RunFileReader reader(path);
        history.reset(new RunHistory(step, reader.every(), capBytes));
        history->fd_ = fd;
        history->path_ = path;
        std::string why;
        withOpened = history->TakeUpOpened(why);
        if (!withOpened && reader.frameCount() == 0)
            throw RunFileError(why.empty() ? "'" + path + "' holds no frame" : why);
        for (long long k = 0; k < reader.frameCount(); ++k) {
            const RunFrame frame = reader.frame(k);
            if (frame.step < 0 || (!history->steps_.empty() && frame.step < history->steps_.back()))
                throw RunFileError("'" + path + "' goes back to step " + std::to_string(frame.step) + " at frame " +
                                   std::to_string(k));
            history->steps_.push_back(frame.step);
            history->reasons_.push_back(frame.reason);
            history->last_ = {frame.record, SwitchByte(frame.switches)};
            history->present_ = history->lastWritten_ = frame.step;
        }
    } catch (...) {
        if (!history || history->fd_ != fd) ::close(fd);
        else history->path_.clear(); // not ours to remove
        throw;
    }
    // Without the file it began with, the history is what its own file holds.
    if (!withOpened) ::unlink(OpenedPath(path).c_str());
    // A frame torn by the end of the process goes.
    if (::ftruncate(fd, static_cast<off_t>(FrameOffset(history->ownCount()))) != 0)
        history->Suspend(errno);
    history->spacing_ = std::max(history->spacing_, history->WidestSpacing());
    return history;
}

RunHistory::~RunHistory() {
    if (!path_.empty()) {
        ::unlink(NotePath(path_).c_str());
        ::unlink(OpenedPath(path_).c_str());
        ::unlink(path_.c_str());
    }
    if (opened_.fd >= 0) ::close(opened_.fd);
    if (fd_ >= 0) ::close(fd_);
}

bool RunHistory::TakeUpOpened(std::string& why) {
    std::string text;
    if (!ReadSmall(OpenedPath(path_), text)) return false;
    Opened o;
    const std::size_t first = text.find('\n');
    const std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (second == std::string::npos || text.compare(0, first, OpenedMagic) != 0) {
        why = "'" + OpenedPath(path_) + "' is damaged";
        return false;
    }
    long long frames = 0;
    std::istringstream numbers(text.substr(first + 1, second - first - 1));
    numbers >> frames >> o.frames >> o.size >> o.changed >> o.firstSum >> o.lastSum;
    o.path = o.where = text.substr(second + 1);
    if (!numbers || o.path.empty() || o.path.find('\0') != std::string::npos || frames < 1 || frames > o.frames) {
        why = "'" + OpenedPath(path_) + "' is damaged";
        return false;
    }
    const auto fail = [&](const std::string& reason) {
        if (o.fd >= 0) ::close(o.fd);
        steps_.clear();
        reasons_.clear();
        openedSums_.clear();
        why = "'" + o.path + "', the run file the run began with, " + reason;
        return false;
    };
    o.fd = ::open(o.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (o.fd < 0) return fail(std::string("cannot be opened: ") + std::strerror(errno));
    struct stat info {};
    RunHeaderBytes header{};
    std::uint32_t firstSum = 0, lastSum = 0;
    // Another file under its name, or the file written since, holds
    // other frames: they are no part of this run.
    if (::fstat(o.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != o.size ||
        ChangedAt(info) != o.changed || FramesIn(o.size) < o.frames ||
        !ReadAt(o.fd, header.data(), header.size(), 0) || !DecodeRunHeader(header) ||
        !SumOf(o.fd, 0, firstSum) || !SumOf(o.fd, o.frames - 1, lastSum) || firstSum != o.firstSum ||
        lastSum != o.lastSum)
        return fail("has changed since");
    for (long long k = 0; k < frames; ++k) {
        RunFrameBytes bytes{};
        const auto frame = ReadAt(o.fd, bytes.data(), bytes.size(), FrameOffset(k)) ? DecodeRunFrame(bytes)
                                                                                   : std::nullopt;
        if (!frame || frame->step < 0 || (!steps_.empty() && frame->step < steps_.back()))
            return fail("has changed since");
        openedSums_.push_back(FrameSum(bytes));
        steps_.push_back(frame->step);
        reasons_.push_back(frame->reason);
        last_ = {frame->record, SwitchByte(frame->switches)};
        present_ = lastWritten_ = frame->step;
    }
    opened_ = std::move(o);
    openedCount_ = frames;
    return true;
}

int RunHistory::KeepOpenedName() const {
    if (path_.empty() || opened_.fd < 0) return 0;
    std::ostringstream text;
    text << OpenedMagic << '\n'
         << openedCount_ << ' ' << opened_.frames << ' ' << opened_.size << ' ' << opened_.changed << ' '
         << opened_.firstSum << ' ' << opened_.lastSum << '\n'
         << opened_.where;
    return WriteWhole(OpenedPath(path_), text.str());
}

void RunHistory::DropOpened() {
    if (opened_.fd >= 0) ::close(opened_.fd);
    opened_ = Opened{};
    openedCount_ = 0;
    openedSums_.clear();
    if (!path_.empty()) ::unlink(OpenedPath(path_).c_str());
}

RunFrame RunHistory::ReadOpened(long long k) const {
    const std::string& name = opened_.path;
    struct stat info {};
    if (::fstat(opened_.fd, &info) != 0)
        throw RunFileError("cannot read '" + name + "': " + std::strerror(errno), errno);
    const std::string changed = "'" + name + "' has changed since it was opened";
    if (info.st_size != opened_.size || ChangedAt(info) != opened_.changed) throw RunFileError(changed);
    RunFrameBytes bytes{};
    if (!ReadAt(opened_.fd, bytes.data(), bytes.size(), FrameOffset(k)))
        throw RunFileError("cannot read '" + name + "': " + std::strerror(errno ? errno : EIO));
    // Rewritten in place with the time of change put back, it still holds
    // other bytes.
    const auto at = static_cast<std::size_t>(k);
    const auto frame = FrameSum(bytes) == openedSums_[at] ? DecodeRunFrame(bytes) : std::nullopt;
    if (!frame || frame->step != steps_[at] || frame->reason != reasons_[at]) throw RunFileError(changed);
    return *frame;
}

void RunHistory::WriteNote(const std::string& bytes) {
    // A note that cannot be kept whole keeps the one before it.
    if (!path_.empty()) (void)WriteWhole(NotePath(path_), bytes);
}

void RunHistory::Clear() {
    DropOpened();
    steps_.clear();
    reasons_.clear();
    present_ = -1;
    lastWritten_ = -1;
    spacing_ = every_;
    cacheFrame_ = cacheStep_ = -1;
    error_.clear();
    suspended_.clear();
    missedFrom_ = -1;
    gaps_.clear();
    pending_ = Pending{};
    const RunHeaderBytes header = EncodeRunHeader(every_);
    if (::ftruncate(fd_, 0) != 0) {
        Fail(std::strerror(errno));
        return;
    }
    if (const int error = WriteAt(fd_, header.data(), header.size(), 0)) Suspend(error);
}

void RunHistory::Import(const std::string& path, const RunFileProgress& progress) {
    // How often a long import tells how far it is (and may be stopped).
    constexpr long long FramesPerReport = 256;
    Clear();
    try {
        const RunFileReader reader(path, progress);
        if (reader.frameCount() == 0) throw RunFileError("'" + path + "' holds no frame");
        // Held from here on: a file put in its name's place later is not read.
        opened_.path = path;
        opened_.where = path;
        if (path.front() != '/') {
            char* here = ::getcwd(nullptr, 0);
            if (here) opened_.where = std::string(here) + "/" + path;
            std::free(here);
        }
        opened_.fd = ::fcntl(reader.descriptor(), F_DUPFD_CLOEXEC, 0);
        if (opened_.fd < 0) throw RunFileError("cannot open '" + path + "': " + std::strerror(errno), errno, true);
        struct stat before {};
        if (::fstat(opened_.fd, &before) != 0)
            throw RunFileError("cannot read '" + path + "': " + std::strerror(errno), errno);
        for (long long k = 0; k < reader.frameCount(); ++k) {
            if (progress && k % FramesPerReport == 0 && !progress(k, reader.frameCount()))
                throw RunFileCancelled("opening '" + path + "' was stopped");
            RunFrameBytes bytes{};
            if (!ReadAt(opened_.fd, bytes.data(), bytes.size(), FrameOffset(k)))
                throw RunFileError("cannot read '" + path + "': " + std::strerror(errno ? errno : EIO));
            const auto decoded = DecodeRunFrame(bytes);
            if (!decoded) throw RunFileError("'" + path + "': frame " + std::to_string(k) + " is damaged");
            const RunFrame& frame = *decoded;
            if (!steps_.empty()) CheckStepOrder(path, k, steps_.back(), frame.step);
            openedSums_.push_back(FrameSum(bytes));
            steps_.push_back(frame.step);
            reasons_.push_back(frame.reason);
            last_ = {frame.record, SwitchByte(frame.switches)};
            present_ = lastWritten_ = frame.step;
        }
        opened_.size = static_cast<long long>(before.st_size);
        opened_.changed = ChangedAt(before);
        opened_.frames = reader.frameCount();
        struct stat after {};
        if (!SumOf(opened_.fd, 0, opened_.firstSum) || !SumOf(opened_.fd, opened_.frames - 1, opened_.lastSum) ||
            ::fstat(opened_.fd, &after) != 0 || after.st_size != before.st_size ||
            ChangedAt(after) != opened_.changed)
            throw RunFileError("'" + path + "' was changed while it was read");
        openedCount_ = frameCount();
        if (const int error = KeepOpenedName())
            throw OutputError("cannot write '" + OpenedPath(path_) + "': " + std::strerror(error), error);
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

bool RunHistory::Suspend(int error) {
    if (suspended_.empty()) suspended_ = std::strerror(error);
    return true;
}

void RunHistory::AddGap(long long first, long long last) {
    if (first > last) return;
    gaps_.emplace_back(first, last);
    std::sort(gaps_.begin(), gaps_.end());
    std::vector<std::pair<long long, long long>> merged;
    for (const auto& gap : gaps_)
        if (!merged.empty() && gap.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, gap.second);
        else
            merged.push_back(gap);
    gaps_ = std::move(merged);
}

RunHistory::Fingerprint RunHistory::FingerprintOf(StructureState& s) {
    FillStructureRecord(s);
    return {s.StructureRecord, SwitchByte(s.Switches)};
}

bool RunHistory::Write(StructureState& s, long long step, FrameReason reason) {
    if (!error_.empty()) return false;
    ApplyCut();
    const RunFrame frame = FrameOf(s, step, reason);
    // The first frame after a change that was not kept holds what stepping
    // on from the frame before it would not give.
    RunFrame written = frame;
    if (missedFrom_ >= 0 && reason == FrameReason::Every) written.reason = FrameReason::Change;
    const RunFrameBytes bytes = EncodeRunFrame(written);
    const long long k = ownCount();
    if (const int error = WriteAt(fd_, bytes.data(), bytes.size(), FrameOffset(k))) {
        // What is on disk stays, up to its last whole frame.
        (void)::ftruncate(fd_, static_cast<off_t>(FrameOffset(k)));
        // Stepping on from the last frame rebuilds the steps after it,
        // unless what went unkept was a change.
        if ((reason == FrameReason::Change || reason == FrameReason::Start) && missedFrom_ < 0) missedFrom_ = step;
        last_ = {frame.record, SwitchByte(frame.switches)};
        // Tried again at the next frame, not at every step.
        if (frameSeconds_ > 0) lastFrameTime_ = std::chrono::steady_clock::now();
        return Suspend(error);
    }
    if (missedFrom_ >= 0) AddGap(missedFrom_, step - 1);
    missedFrom_ = -1;
    suspended_.clear();
    steps_.push_back(step);
    reasons_.push_back(written.reason);
    lastWritten_ = step;
    last_ = {frame.record, SwitchByte(frame.switches)};
    if (frameSeconds_ > 0) lastFrameTime_ = std::chrono::steady_clock::now();
    if (ownCount() > capFrames_) Thin();
    return error_.empty();
}

bool RunHistory::Begin(StructureState& s, long long step) {
    if (!error_.empty()) return false;
    if (steps_.empty() || step != present_) {
        Clear();
        present_ = step;
        return Write(s, step, FrameReason::Start);
    }
    ApplyCut();
    // The run goes on: the frame that closed it is no longer its end.
    if (steps_.size() > 1 && ClosesRun(reasons_.back()) && steps_.back() == present_) {
        if (!CutAt(frameCount() - 1)) return false;
        lastWritten_ = steps_.back();
    }
    return BeforeStep(s, step);
}

bool RunHistory::Finish(StructureState& s, long long step, RunEnd) {
    if (!error_.empty()) return false;
    if (steps_.empty() || step != present_ || step <= lastWritten_ || missedFrom_ >= 0) return true;
    return Write(s, step, FrameReason::Interrupt);
}

bool RunHistory::BeforeStep(StructureState& s, long long step) {
    if (!error_.empty()) return false;
    // Cleared during the run (a new structure): it starts here.
    if (steps_.empty() && missedFrom_ < 0 && suspended_.empty()) return Begin(s, step);
    if (FingerprintOf(s) == last_) return true;
    return Write(s, step, FrameReason::Change);
}

bool RunHistory::AfterStep(StructureState& s, long long step) {
    if (!error_.empty()) return false;
    ApplyCut();
    present_ = step;
    if (step % every_ == 0) return Write(s, step, FrameReason::Every);
    if (frameSeconds_ > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - lastFrameTime_).count() >=
                                 frameSeconds_)
        return Write(s, step, FrameReason::Time);
    last_ = FingerprintOf(s);
    return true;
}

RunFrame RunHistory::ReadFrame(long long k) const {
    if (k < openedCount_) return ReadOpened(k);
    RunFrameBytes bytes{};
    if (!ReadAt(fd_, bytes.data(), bytes.size(), FrameOffset(k - openedCount_)))
        throw RunFileError("cannot read '" + path_ + "': " + std::strerror(errno ? errno : EIO));
    const auto frame = DecodeRunFrame(bytes);
    if (!frame) throw RunFileError("'" + path_ + "' is damaged at frame " + std::to_string(k));
    return *frame;
}

StructureState RunHistory::StateAt(long long step) {
    if (steps_.empty() || step < steps_.front() || step > present_)
        throw RunFileError("'" + path_ + "' does not hold step " + std::to_string(step));
    const bool unkept = std::any_of(gaps_.begin(), gaps_.end(), [&](const auto& g) {
        return g.first <= step && step <= g.second;
    }) || (missedFrom_ >= 0 && step >= missedFrom_);
    if (unkept)
        throw RunFileError("step " + std::to_string(step) + " was not kept: its frame could not be written");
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
    ApplyCut();
    // The later frames stay in the file until the run goes on, so that the
    // continue can be taken back.
    pending_.active = true;
    pending_.keep = static_cast<long long>(std::upper_bound(steps_.begin(), steps_.end(), step) - steps_.begin());
    pending_.present = present_;
    pending_.last = last_;
    pending_.missedFrom = missedFrom_;
    pending_.lastWritten = lastWritten_;
    pending_.gaps = gaps_;
    present_ = step;
    last_ = FingerprintOf(s);
    if (missedFrom_ > step) missedFrom_ = -1;
    lastWritten_ = steps_[static_cast<std::size_t>(pending_.keep - 1)];
    std::erase_if(gaps_, [&](const auto& g) { return g.first > step; });
    for (auto& g : gaps_) g.second = std::min(g.second, step);
    return s;
}

bool RunHistory::UndoContinue() {
    if (!pending_.active) return false;
    present_ = pending_.present;
    last_ = pending_.last;
    missedFrom_ = pending_.missedFrom;
    lastWritten_ = pending_.lastWritten;
    gaps_ = pending_.gaps;
    pending_ = Pending{};
    return true;
}

void RunHistory::ApplyCut() {
    if (!pending_.active) return;
    const long long keep = pending_.keep;
    pending_ = Pending{};
    CutAt(keep);
}

bool RunHistory::CutAt(long long keep) {
    steps_.resize(static_cast<std::size_t>(keep));
    reasons_.resize(static_cast<std::size_t>(keep));
    cacheFrame_ = cacheStep_ = -1;
    if (::ftruncate(fd_, static_cast<off_t>(FrameOffset(std::max(keep - openedCount_, 0LL)))) != 0)
        return Fail(std::strerror(errno));
    if (keep < openedCount_) {
        openedCount_ = keep;
        openedSums_.resize(static_cast<std::size_t>(keep));
        // The own frames are gone first: a kill in between leaves the run as
        // it was before the cut. Should the name beside the history not take
        // the new count, it goes, and a restore takes the own frames alone
        // rather than frames that are no longer the run's.
        if (KeepOpenedName() != 0) ::unlink(OpenedPath(path_).c_str());
    }
    return true;
}

void RunHistory::Compact(const std::vector<bool>& keep) {
    const long long base = openedCount_;
    long long to = base;
    RunFrameBytes bytes{};
    for (long long from = base; from < frameCount(); ++from) {
        if (!keep[static_cast<std::size_t>(from)]) continue;
        if (from != to) {
            if (!ReadAt(fd_, bytes.data(), bytes.size(), FrameOffset(from - base))) {
                Fail(std::strerror(errno ? errno : EIO));
                return;
            }
            if (const int error = WriteAt(fd_, bytes.data(), bytes.size(), FrameOffset(to - base))) {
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
    if (::ftruncate(fd_, static_cast<off_t>(FrameOffset(to - base))) != 0) Fail(std::strerror(errno));
    cacheFrame_ = cacheStep_ = -1;
}

void RunHistory::Thin() {
    const std::size_t n = steps_.size();
    std::vector<bool> keep(n, true);
    // In the older half every other interval frame goes, those at odd
    // multiples of their spacing: further back the run is kept at twice the
    // spacing each time, the recent half stays as it was. The first frame
    // is where the run begins; a frame of a change is needed to rebuild the
    // steps after it; the newest is where the run goes on. Frames of an
    // imported file cost the cache nothing and stay.
    const std::size_t from = static_cast<std::size_t>(openedCount_);
    std::size_t dropped = 0;
    // Frames kept for the stepping time only make a step quicker to rebuild:
    // they go first, all of them but the newest.
    for (std::size_t k = from; k + 1 < n; ++k)
        if (reasons_[k] == FrameReason::Time) {
            keep[k] = false;
            ++dropped;
        }
    const auto interval = [&](std::size_t k) {
        return reasons_[k] == FrameReason::Every || reasons_[k] == FrameReason::Start;
    };
    for (std::size_t k = std::max<std::size_t>(from, 1); k < from + (n - from) / 2; ++k) {
        if (reasons_[k] != FrameReason::Every || !interval(k - 1) || !interval(k + 1)) continue;
        // Where the spacing widens further back, the frame at the edge
        // belongs to the narrower part.
        const long long spacing = std::min(steps_[k] - steps_[k - 1], steps_[k + 1] - steps_[k]);
        if (spacing > 0 && steps_[k] % (2 * spacing) != 0) {
            keep[k] = false;
            ++dropped;
        }
    }
    // Frames by time, or changes all the way: every other one goes, from
    // interval frames first.
    for (const bool changes : {false, true}) {
        if (dropped > 0) break;
        bool drop = false;
        for (std::size_t k = std::max<std::size_t>(from, 1); k + 1 < n; ++k) {
            if ((reasons_[k] == FrameReason::Every) == changes) continue;
            if (drop) {
                keep[k] = false;
                ++dropped;
                // The steps after a change whose frame goes can no longer
                // be rebuilt; the run's beginning and its spread stay.
                if (changes) AddGap(steps_[k], steps_[k + 1] - 1);
            }
            drop = !drop;
        }
    }
    Compact(keep);
    // Thinning may run at every frame once the cap is reached: the spacing
    // is measured, not doubled each time.
    spacing_ = std::max(spacing_, WidestSpacing());
}

long long RunHistory::WidestSpacing() const {
    long long widest = 0;
    for (std::size_t k = 1; k < steps_.size(); ++k)
        if (reasons_[k] == FrameReason::Every && reasons_[k - 1] == FrameReason::Every)
            widest = std::max(widest, steps_[k] - steps_[k - 1]);
    return widest;
}
