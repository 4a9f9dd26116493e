#pragma once
// Taking up a run that a run file holds: the checks that it is the very run
// asked for, and the state and trajectory it continues from.

#include <string>

#include "model/global.h"
#include "run/run_file_format.h"
#include "run/run_file_reader.h"

class TrajectoryWriter;

// The run asked for: its start structure (as read, record and all), the
// name it was read from, its switches, its interval and its steps.
struct RunRequest {
    const StructureState& start;
    std::string startName;
    ModelSwitches switches;
    long long every = 1;
    long long steps = 0;
};

// Throws RunFileError, before anything is changed, unless the run file at
// `record` holds that run from the same start, with the same switches and
// frames, and is not yet past its steps. A file without frames passes.
// Every frame is read: the run is the frames that hold from the first on,
// whole and in step order (see RunFileReader::checkFrames), which the
// result tells, with why the next frame fails; a damaged frame 0 is refused.
// Throws RunFileCancelled when `progress` asks to stop.
RunFileReader::Check CheckSameRun(const std::string& record, const RunRequest& run,
                                  const RunFileProgress& progress = {});

// Puts the state of frame `from` into `s` and brings the trajectory, if any,
// back to the same step: the part it keeps is compared with the run file's
// frames, and from the first that differs, or that it fell behind, it is
// written from them. Throws RunFileCancelled when `progress` asks to stop
// (the trajectory then ends on a whole frame).
void TakeUpRun(StructureState& s, const RunFrame& from, const std::string& record, TrajectoryWriter* trajectory,
               const RunFileProgress& progress = {});

// The switches in words, for messages: "gravon, PE off, Blockade".
std::string SwitchText(const ModelSwitches& sw);
