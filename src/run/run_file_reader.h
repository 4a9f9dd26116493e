#pragma once
// Reads a run file (.orbr, see run_file_format.h): any frame by its offset,
// without reading the others. A torn or damaged frame at the end (a run
// killed while writing it) is not counted.
//
// Opening costs time in proportion to what the file holds, not to its size
// on paper: the holes of a sparse file are skipped, the last whole frame is
// looked for among the last TailWindow frames of what the file holds, and
// only when none of them is whole are the frames counted from the first,
// up to the first damaged one.

#include <functional>
#include <string>

#include "model/errors.h"
#include "run/run_file_format.h"

// A run file that cannot be read: the text names the file and the reason.
class RunFileError : public OrbelinError {
public:
    explicit RunFileError(const std::string& text, int error = 0, bool opening = false)
        : OrbelinError(text), error(error), opening(opening) {}
    int error;    // the system's error number, 0 when the system gave none
    bool opening; // the file could not be opened at all
};

// A long read stopped because its progress function asked to stop.
class RunFileCancelled : public OrbelinError {
public:
    using OrbelinError::OrbelinError;
};

// Asked now and then during a read that may take long: the frames looked at
// so far and at most. False stops the read with RunFileCancelled.
using RunFileProgress = std::function<bool(long long done, long long total)>;

// The rule every reader holds frames to: steps never go back. Throws
// RunFileError ("'X' goes back to step 900 at frame 10") when frame `k`, at
// `step`, follows a frame at `previousStep`.
void CheckStepOrder(const std::string& path, long long k, long long previousStep, long long step);

class RunFileReader {
public:
    // Frames looked at back from the end of what the file holds before the
    // frames are counted from the first.
    static constexpr long long TailWindow = 256;

    // Opens `path`; throws RunFileError ("cannot open 'X': <reason>", "'X' is
    // not a run file"), or RunFileCancelled when `progress` asks to stop.
    explicit RunFileReader(const std::string& path, const RunFileProgress& progress = {});
    ~RunFileReader();
    RunFileReader(const RunFileReader&) = delete;
    RunFileReader& operator=(const RunFileReader&) = delete;

    const std::string& path() const { return path_; }
    long long every() const { return every_; }            // from the header
    long long frameCount() const { return frameCount_; } // whole frames
    // The open file, for a reader that keeps it open longer (dup it).
    int descriptor() const { return fd_; }
    // Frame k, 0 <= k < frameCount(). Throws RunFileError when it is damaged
    // or cannot be read.
    RunFrame frame(long long k) const;
    // Frame k, also refused when its step is before that of frame k - 1
    // (when that frame can be read): for readers that take frames one by one.
    RunFrame frameInOrder(long long k) const;
    // The structure of frame k, loaded as from a structure file, with the
    // frame's switches.
    StructureState structure(long long k) const;

    // The first `count` frames (all when count < 0) read one after the
    // other: how many hold from the first on, whole and in step order, and
    // when that is fewer, why the next does not (the text of its
    // RunFileError). Throws RunFileCancelled when `progress` asks to stop.
    struct Check {
        long long whole = 0;
        std::string fault;
    };
    Check checkFrames(long long count = -1, const RunFileProgress& progress = {}) const;

private:
    bool ReadFrameBytes(long long k, RunFrameBytes& bytes) const;
    bool Whole(long long k) const;
    // Frames 0 to total - 1 one after the other, up to the first damaged one
    // (or, `inOrder`, the first whose step goes back).
    Check Scan(long long total, const RunFileProgress& progress, bool inOrder) const;

    std::string path_;
    int fd_ = -1;
    long long every_ = 1;
    long long frameCount_ = 0;
};

// Frames that fit in a file of `size` bytes.
long long FramesIn(long long size);
// Offset of frame k.
inline long long FrameOffset(long long k) {
    return static_cast<long long>(RunHeaderSize) + k * static_cast<long long>(RunFrameSize);
}
// Where the data of the open file `fd` of `size` bytes ends: past it there
// are only holes, which read as zeros. `size` on a file system that cannot
// tell.
long long DataEnd(int fd, long long size);
