#pragma once
// Reads a run file (.orbr, see run_file_format.h): any frame by its offset,
// without reading the others. A torn or damaged frame at the end (a run
// killed while writing it) is not counted.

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

class RunFileReader {
public:
    // Opens `path`; throws RunFileError ("cannot open 'X': <reason>", "'X' is
    // not a run file").
    explicit RunFileReader(const std::string& path);
    ~RunFileReader();
    RunFileReader(const RunFileReader&) = delete;
    RunFileReader& operator=(const RunFileReader&) = delete;

    const std::string& path() const { return path_; }
    long long every() const { return every_; }            // from the header
    long long frameCount() const { return frameCount_; } // whole frames
    // Frame k, 0 <= k < frameCount(). Throws RunFileError when it is damaged
    // or cannot be read.
    RunFrame frame(long long k) const;
    // The structure of frame k, loaded as from a structure file, with the
    // frame's switches.
    StructureState structure(long long k) const;

private:
    bool ReadFrameBytes(long long k, RunFrameBytes& bytes) const;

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
