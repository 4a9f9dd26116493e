#pragma once
// The run loop without a window, for orbelin-replay and the Python package:
// steps a structure, tells its observers (trajectory, run file) about every
// step, makes their files durable at checkpoints, shows progress on a
// terminal and stops cleanly when asked to.

#include <functional>
#include <string>
#include <vector>

#include "model/global.h"
#include "run/run_observer.h"

struct RunPlan {
    long long steps = 0;      // steps to do in this call
    long long firstStep = 0;  // steps the run had done before: steps are counted on from it
    void (*step)(StructureState&) = nullptr;
    std::vector<RunObserver*> observers;
    bool progress = false; // the progress line on stderr
    // At least this often (seconds; < 0: never) and at the end the observers
    // make their files durable and `checkpoint` runs (OUT is rewritten);
    // it returns "" or the reason it failed, which ends the run.
    double checkpointSeconds = -1;
    std::function<std::string(StructureState&)> checkpoint;
    // Asked every few milliseconds whether to go on; false stops the run as
    // interrupted after the step in progress.
    std::function<bool()> keepGoing;
};

struct RunOutcome {
    using End = RunEnd;
    End end = End::Completed;
    long long done = 0;       // steps completed in this call: the state holds the last of them
    std::string fault;        // the fault's message, for End::Fault
    std::string writeError;   // the system's reason when a write failed
    std::string failedFile;   // the file it failed on
};

// From now on SIGINT and SIGTERM ask the run to stop after the step in
// progress instead of ending the program.
void CatchInterrupts();
// Whether SIGINT or SIGTERM came since CatchInterrupts.
bool InterruptAsked();

// Runs up to plan.steps steps. Each observer sees the state before the first
// step, each step and the state the run ends with (after a fault or an
// interruption too). A failed write ends the run (End::WriteFailed) or, at
// the end, only sets writeError.
RunOutcome RunSteps(StructureState& s, const RunPlan& plan);
