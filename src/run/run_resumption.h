#pragma once
// Taking up a run that a run file holds: the checks that it is the very run
// asked for, and the state and trajectory it continues from.

#include <string>

#include "model/global.h"
#include "run/run_file_format.h"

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
void CheckSameRun(const std::string& record, const RunRequest& run);

// Puts the state of frame `from` into `s` and brings the trajectory, if any,
// back to the same step, taking from the run file the frames it fell behind.
void TakeUpRun(StructureState& s, const RunFrame& from, const std::string& record, TrajectoryWriter* trajectory);

// The switches in words, for messages: "gravon, PE off, Blockade".
std::string SwitchText(const ModelSwitches& sw);
