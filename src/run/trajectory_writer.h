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

enum class TrajectoryFormat { Xyz, Csv };

// The format named by the file's extension (.xyz or .csv, any case), if any.
std::optional<TrajectoryFormat> TrajectoryFormatOf(const std::string& path);

// Stand-in chemical symbols for the three groups, since common XYZ readers
// accept nothing else as species; the group column carries the meaning.
const char* GroupSymbol(int group);

// A long double as the trajectory writes it.
std::string TrajectoryNumber(long double value);

class TrajectoryWriter {
public:
    // Creates (or truncates) the file; nothing is written until the first
    // frame. Failures are kept as the system's reason, see error().
    TrajectoryWriter(const std::string& path, TrajectoryFormat format, const ModelSwitches& switches);
    ~TrajectoryWriter();
    TrajectoryWriter(const TrajectoryWriter&) = delete;
    TrajectoryWriter& operator=(const TrajectoryWriter&) = delete;

    // Adds the frame of the state after `step` steps; returns false once a
    // write has failed. The text goes out in large blocks; a failed write
    // (a full disk) cuts the file back to its last whole frame.
    bool WriteFrame(const StructureState& s, long long step);
    // Writes out what is buffered and closes the file; false on a failure.
    bool Close();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; } // the system's reason
    long long lastStep() const { return lastStep_; }     // of the last frame, or -1

private:
    bool Flush();
    void AppendNumber(long double value);

    int fd_ = -1;
    long long written_ = 0;               // bytes in the file, all whole frames
    std::vector<std::size_t> frameEnds_;  // where each frame in buffer_ ends
    TrajectoryFormat format_;
    std::string switches_; // the run's switches as key=value pairs for XYZ
    std::string buffer_;
    std::string error_;
    long long lastStep_ = -1;
};
