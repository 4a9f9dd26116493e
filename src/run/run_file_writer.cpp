/*
 * Appends frames to a locked run file, and cuts an existing one back so that its run can go on.
 * Create, Continue and ContinueAt return a writer whose frames_ is also the index of the next
 * frame to write. Begin comes before the first step, BeforeStep and AfterStep go around a step,
 * and Finish closes the run. Write remembers the switches and dt, which lets BeforeStep notice a
 * change. The first failure stays in error_ and makes later calls of Write and Checkpoint return
 * false.
 */
#include "run/run_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "run/run_file_reader.h"
#include "storage/positioned_io.h"

namespace {

[[noreturn]] void Refuse(const std::string& path, int error) {
    throw OutputError("cannot write '" + path + "': " + std::strerror(error));
}

} // namespace

RunFileWriter::RunFileWriter(const std::string& path, LockedOutput file, long long every, long long frames)
    : path_(path), file_(std::move(file)), every_(every), frames_(frames) {}

std::unique_ptr<RunFileWriter> RunFileWriter::Create(const std::string& path, long long every) {
    return Create(path, every, LockedOutput(path));
}

std::unique_ptr<RunFileWriter> RunFileWriter::Create(const std::string& path, long long every, LockedOutput file) {
    const auto header = EncodeRunHeader(every);
    if (::ftruncate(file.fd(), 0) != 0) Refuse(path, errno);
    // WriteAt hands back the error number, so the ftruncate below cannot overwrite it. The file is
    // cut to nothing on failure, and Continue takes an empty file as a new run.
    if (const int error = WriteAt(file.fd(), header.data(), header.size(), 0)) {
        (void)::ftruncate(file.fd(), 0);
        Refuse(path, error);
    }
    return std::unique_ptr<RunFileWriter>(new RunFileWriter(path, std::move(file), every, 0));
}

namespace {

// Cuts the locked run file back so that frame `last` is its last whole frame,
// or the one before when `last` only closed its run; `from` gets frame `last`.
long long CutBack(const std::string& path, int fd, const RunFileReader& reader, long long last,
                  std::optional<RunFrame>& from) {
    // Read before the cut, since a closing frame is itself cut off and the caller still needs its
    // state.
    from = reader.frame(last);
    // If frame 10 is an End frame, keep is 10 and frames 0 to 9 stay; if it is an Every frame,
    // keep is 11.
    const long long keep = ClosesRun(from->reason) ? last : last + 1;
    if (::ftruncate(fd, static_cast<off_t>(FrameOffset(keep))) != 0 || ::fsync(fd) != 0) Refuse(path, errno);
    return keep;
}

} // namespace

std::unique_ptr<RunFileWriter> RunFileWriter::Continue(const std::string& path, long long every,
                                                       std::optional<RunFrame>& from, LockedOutput file,
                                                       long long whole, const RunFileProgress& progress) {
    from.reset();
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) Refuse(path, errno);
    // A run killed before its header was whole left at most a part of it;
    // anything else that short is some other file, and stays.
    if (info.st_size < static_cast<off_t>(RunHeaderSize)) {
        // The bytes present must be the beginning of the header this run would write, `every`
        // included. An empty file passes, as there is nothing to compare.
        const RunHeaderBytes header = EncodeRunHeader(every);
        std::array<std::uint8_t, RunHeaderSize> bytes{};
        const auto size = static_cast<std::size_t>(info.st_size);
        if (::pread(file.fd(), bytes.data(), size, 0) != static_cast<ssize_t>(size) ||
            !std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), header.begin()))
            throw RunFileError("'" + path + "' is not a run file");
        return Create(path, every, std::move(file));
    }
    const RunFileReader reader(path, progress);
    if (reader.every() != every)
        throw RunFileError("'" + path + "' keeps a frame every " + std::to_string(reader.every()) +
                           " steps, not every " + std::to_string(every));
    if (reader.frameCount() == 0) {
        // The header is whole but no frame is: `from` stays empty and Begin will write a Start
        // frame at index 0.
        if (::ftruncate(file.fd(), static_cast<off_t>(RunHeaderSize)) != 0) Refuse(path, errno);
        return std::unique_ptr<RunFileWriter>(new RunFileWriter(path, std::move(file), every, 0));
    }
    // Index of the last frame to take. With 9 whole frames, `whole` = 5 gives 4, while -1 or 9
    // gives 8.
    const long long last = (whole >= 1 && whole < reader.frameCount() ? whole : reader.frameCount()) - 1;
    const long long frames = CutBack(path, file.fd(), reader, last, from);
    auto writer = std::unique_ptr<RunFileWriter>(new RunFileWriter(path, std::move(file), every, frames));
    // When a closing frame was cut, lastStep_ comes from the frame before it, which the cut left
    // in place. Finish at the step of the cut frame then writes a closing frame again.
    if (frames > 0) writer->lastStep_ = frames == last + 1 ? from->step : reader.frame(frames - 1).step;
    return writer;
}

std::unique_ptr<RunFileWriter> RunFileWriter::ContinueAt(const std::string& path, long long k) {
    LockedOutput file(path);
    const RunFileReader reader(path);
    if (k < 0 || k >= reader.frameCount())
        throw RunFileError("'" + path + "' has no frame " + std::to_string(k));
    // The frames kept are the run's from here on.
    if (const RunFileReader::Check check = reader.checkFrames(k + 1); check.whole <= k) throw RunFileError(check.fault);
    // Nothing has been changed up to here; CutBack is the first call that alters the file, so a
    // refused `k` leaves it as it was.
    std::optional<RunFrame> from;
    const long long frames = CutBack(path, file.fd(), reader, k, from);
    auto writer = std::unique_ptr<RunFileWriter>(new RunFileWriter(path, std::move(file), reader.every(), frames));
    if (frames > 0) writer->lastStep_ = frames == k + 1 ? from->step : reader.frame(frames - 1).step;
    return writer;
}

void RunFileWriter::Remember(const StructureState& s) {
    switches_ = SwitchByte(s.Switches);
    // dt is kept as raw bytes, so BeforeStep tests for the same bits rather than for equal
    // numbers.
    std::memcpy(dt_.data(), &s.Dt, RealImageSize);
}

// Keeps the first error, as later ones may only follow from it, and returns false so that callers
// can return its result directly.
bool RunFileWriter::Fail(int error) {
    if (error_.empty()) error_ = std::strerror(error);
    return false;
}

bool RunFileWriter::Write(StructureState& s, long long step, FrameReason reason) {
    if (!error_.empty()) return false;
    const RunFrameBytes bytes = EncodeRunFrame(FrameOf(s, step, reason));
    // The offset comes from frames_, not from the end of the file, so frames_ must match the whole
    // frames present. It goes up only after a full write.
    if (const int error = WriteAt(file_.fd(), bytes.data(), bytes.size(), FrameOffset(frames_))) {
        // A frame is whole or not there: the part written goes again.
        (void)::ftruncate(file_.fd(), static_cast<off_t>(FrameOffset(frames_)));
        return Fail(error);
    }
    ++frames_;
    lastStep_ = step;
    Remember(s);
    return true;
}

// A continued file already has frames and gets no Start frame. Its writer has not called Write
// yet, so without Remember the first BeforeStep would compare against zeros.
bool RunFileWriter::Begin(StructureState& s, long long step) {
    if (frames_ == 0 && !Write(s, step, FrameReason::Start)) return false;
    // The continued frame holds these settings; a change shows from here on.
    Remember(s);
    return Checkpoint();
}

bool RunFileWriter::BeforeStep(StructureState& s, long long step) {
    if (SwitchByte(s.Switches) == switches_ && std::memcmp(dt_.data(), &s.Dt, RealImageSize) == 0) return true;
    // This frame may share its step with the Every frame before it; CheckStepOrder allows that, as
    // it refuses only a step that goes back.
    return Write(s, step, FrameReason::Change);
}

bool RunFileWriter::AfterStep(StructureState& s, long long step) {
    // With every_ = 100, step 250 returns true without writing and step 300 writes a frame.
    return step % every_ != 0 || Write(s, step, FrameReason::Every);
}

bool RunFileWriter::Finish(StructureState& s, long long step, RunEnd end) {
    // A step that already has a frame gets no closing one: with every_ = 100, a run ending at 1000
    // keeps its Every frame as the last, while one ending at 1050 gets an End frame.
    if (lastStep_ != step) {
        const FrameReason reason = end == RunEnd::Fault         ? FrameReason::Fault
                                   : end == RunEnd::Completed ? FrameReason::End
                                                              : FrameReason::Interrupt;
        if (!Write(s, step, reason)) return false;
    }
    return Checkpoint();
}

bool RunFileWriter::Checkpoint() {
    // Without this test a successful sync would hide an earlier failed write.
    if (!error_.empty()) return false;
    return ::fdatasync(file_.fd()) == 0 || Fail(errno);
}
