#pragma once
// The run loop without a window, for orbelin-replay and the Python package:
// steps a structure, writes trajectory frames, shows progress on a terminal
// and stops cleanly when asked to.

#include <string>

#include "model/global.h"

class TrajectoryWriter;

struct RunPlan {
    long long steps = 0;
    long long every = 1; // a trajectory frame every this many steps
    void (*step)(StructureState&) = nullptr;
    TrajectoryWriter* trajectory = nullptr; // none when null
    bool progress = false;                  // the progress line on stderr
};

struct RunOutcome {
    enum class End { Completed, Fault, Interrupted, WriteFailed };
    End end = End::Completed;
    long long done = 0;  // completed steps: the state holds the last of them
    std::string fault;      // the fault's message, for End::Fault
    std::string writeError; // the system's reason when a trajectory write failed
};

// From now on SIGINT and SIGTERM ask the run to stop after the step in
// progress instead of ending the program.
void CatchInterrupts();

// Runs up to plan.steps steps. The trajectory gets the state before the first
// step, after every `every`-th step, and the state the run ends with (after a
// fault or an interruption too), unless a write failed; the file is closed.
// A write failure ends the run (End::WriteFailed) or, at the close, only sets
// writeError.
RunOutcome RunSteps(StructureState& s, const RunPlan& plan);
