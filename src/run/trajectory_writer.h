#pragma once
// The trajectory of a long run as text for analysis tools: extended XYZ (one
// frame per record, read by particle viewers and Python's ASE) or CSV (one row
// per particle per frame). Numbers carry 21 significant digits, enough to read
// back the same 80-bit value, and never depend on the user's locale.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/global.h"
#include "run/output_file.h"
#include "run/run_observer.h"

enum class TrajectoryFormat { Xyz, Csv };

// The format named by the file's extension (.xyz or .csv, any case), if any.
std::optional<TrajectoryFormat> TrajectoryFormatOf(const std::string& path);

// Stand-in chemical symbols for the three groups, since common XYZ readers
// accept nothing else as species; the group column carries the meaning.
const char* GroupSymbol(int group);

// A long double as the trajectory writes it.
std::string TrajectoryNumber(long double value);

class TrajectoryWriter : public RunObserver {
public:
    // Opens and locks the file; a new run empties it. Nothing is written
    // until the first frame. Throws OutputError when the file cannot be
    // used; later failures are kept as the system's reason, see error().
    // As a run's observer it writes a frame at the start, every `every`-th
    // step and at the end.
    TrajectoryWriter(const std::string& path, TrajectoryFormat format, const ModelSwitches& switches,
                     long long every = 1);
    // The same for a file the caller has opened and locked; it is not
    // emptied (see CutBack).
    TrajectoryWriter(const std::string& path, LockedOutput file, TrajectoryFormat format,
                     const ModelSwitches& switches, long long every);
    ~TrajectoryWriter() override;
    TrajectoryWriter(const TrajectoryWriter&) = delete;
    TrajectoryWriter& operator=(const TrajectoryWriter&) = delete;

    // Adds the frame of the state after `step` steps; returns false once a
    // write has failed. The text goes out in large blocks; a failed write
    // (a full disk) cuts the file back to its last whole frame.
    bool WriteFrame(const StructureState& s, long long step);
    // Writes out what is buffered and closes the file; false on a failure.
    bool Close();

    // For a run continued from `step`: cuts the file back to its last whole
    // frame that the run would have at `step` (its first frame and those at
    // multiples of `every`, none past `step`); `present` is the number of
    // present particles. Returns the step of that frame, or -1 when none is
    // left. False on a failure (see error()).
    bool CutBack(long long step, int present, long long& lastKept);
    // Where the first frame starts: after the CSV header line, if any.
    long long FramesStart() const;
    // Whether the file holds, at `offset`, the very text WriteFrame writes for
    // `s` after `step` steps; `size` gets the size of that text.
    bool Holds(long long offset, const StructureState& s, long long step, long long& size) const;
    // Cuts the file back to its first `bytes` bytes, which end on its whole
    // frame at `lastStep` (-1: none). False on a failure (see error()).
    bool KeepOnly(long long bytes, long long lastStep);
    long long size() const { return written_ + static_cast<long long>(buffer_.size()); }

    bool Begin(StructureState& s, long long step) override;
    bool AfterStep(StructureState& s, long long step) override;
    bool Finish(StructureState& s, long long step, RunEnd end) override;
    // Writes out what is buffered and makes it durable.
    bool Checkpoint() override;
    std::string failure() const override { return error_; }
    std::string name() const override { return path_; }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; } // the system's reason
    long long lastStep() const { return lastStep_; }     // of the last frame, or -1

private:
    void Prepare(const ModelSwitches& switches);
    bool Flush();
    bool Fail(int error);
    // The text of the frame of `s` after `step` steps, added to `to`.
    void AppendFrame(std::string& to, const StructureState& s, long long step) const;

    std::string path_;
    LockedOutput file_;
    int fd_ = -1;
    long long every_ = 1;
    long long written_ = 0;               // bytes in the file, all whole frames
    std::vector<std::size_t> frameEnds_;  // where each frame in buffer_ ends
    TrajectoryFormat format_;
    std::string switches_; // the run's switches as key=value pairs for XYZ
    std::string buffer_;
    std::string error_;
    long long lastStep_ = -1;
};
