#pragma once
// The one run loop, for the window, orbelin-replay and the Python package:
// steps a structure, tells its observers (trajectory, run file, the window's
// picture) about every step, makes their files durable at checkpoints, shows
// progress on a terminal and stops cleanly when asked to.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "model/errors.h"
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
    // Asked every `poll` whether to go on; false stops the run as
    // interrupted after the step in progress.
    std::function<bool()> keepGoing;
    // 0: after every step, for a window that answers its events between steps.
    std::chrono::milliseconds poll{20};
};

struct RunOutcome {
    using End = RunEnd;
    End end = End::Completed;
    long long done = 0;       // steps completed in this call: the state holds the last of them
    std::string fault;        // the fault's message, for End::Fault
    Fault cause = Fault::InvalidOperation; // and its kind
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
