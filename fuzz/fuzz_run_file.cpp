// Bytes -> a run file -> read every frame, then take the run up as --resume
// does. A frame counted as whole must read back and encode to its own bytes;
// a damaged frame in the middle is refused with RunFileError, never read as
// a frame; the frames a check passes, whole and in step order from the
// first, all read; taking the run up leaves whole frames only, the last one
// the frame it continues from (or the one before, when that frame closed the
// run).
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "run/output_file.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = ScratchFolder() / "fuzz.orbr";
    WriteWhole(file, data, size);

    long long frames = 0, every = 1;
    try {
        const RunFileReader reader(file.string());
        frames = reader.frameCount();
        every = reader.every();
        ++ReachedChecks();
        if (static_cast<std::size_t>(FrameOffset(frames)) > size) Finding("more frames than bytes");
        for (long long k = 0; k < frames; ++k) {
            try {
                const RunFrame frame = reader.frame(k);
                const RunFrameBytes again = EncodeRunFrame(frame);
                if (std::memcmp(again.data(), data + FrameOffset(k), RunFrameSize) != 0)
                    Finding("frame " + std::to_string(k) + " does not encode to its own bytes");
            } catch (const RunFileError&) {
                if (k == frames - 1) Finding("the last frame counted is damaged");
            }
        }
        // The frames that hold from the first are whole and in step order,
        // and the check names the frame that ends them.
        const RunFileReader::Check check = reader.checkFrames();
        if (check.whole > frames || (check.whole < frames) == check.fault.empty())
            Finding("the check of the frames disagrees with their count");
        if (check.whole < frames && check.fault.find("frame " + std::to_string(check.whole)) == std::string::npos)
            Finding("the check names another frame: " + check.fault);
        for (long long k = 0; k < check.whole; ++k) {
            try {
                reader.frameInOrder(k);
            } catch (const RunFileError& e) {
                Finding("a frame the check passed is refused: " + std::string(e.what()));
            }
        }
    } catch (const RunFileError&) {
        return 0; // no run file
    }

    try {
        std::optional<RunFrame> from;
        const auto writer = RunFileWriter::Continue(file.string(), every, from, LockedOutput(file.string()));
        const long long kept = writer->frameCount();
        if (frames > 0 && (!from || kept < frames - 1 || kept > frames))
            Finding("taken up at the wrong frame");
        if (static_cast<long long>(std::filesystem::file_size(file)) != FrameOffset(kept))
            Finding("taken up with a part of a frame left");
    } catch (const OrbelinError&) {
        // A damaged frame at the point of taking up.
    }
    return 0;
}
