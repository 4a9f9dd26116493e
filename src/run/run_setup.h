#pragma once
// What a run keeps and measures besides its state, assembled in one place for
// every front end without a window (orbelin-replay, the Python package): the
// run file, the trajectory and the indicators as the run's observers, in that
// order, with the checkpoints, the progress line and the question whether to
// go on.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/global.h"
#include "run/output_file.h"
#include "run/run_file_writer.h"
#include "run/run_indicators.h"
#include "run/run_loop.h"
#include "run/trajectory_writer.h"

struct RunSetupOptions {
    void (*step)(StructureState&) = nullptr;
    long long every = 1;                   // a trajectory or run-file frame every `every` steps
    std::unique_ptr<RunFileWriter> record; // the run file, created or continued by the caller; none when null
    std::string trajectory;                // none when empty
    TrajectoryFormat format = TrajectoryFormat::Xyz;
    // The trajectory opened and locked by the caller, who also decided whether
    // to empty it (a resumed run keeps it); without it the file is opened,
    // locked and emptied here.
    std::optional<LockedOutput> trajectoryFile;
    bool indicators = false;
    Real escapeRadius = -1; // < 0: 10 x the start state's largest distance
    // As in RunPlan.
    bool progress = false;
    double checkpointSeconds = -1;
    std::function<std::string(StructureState&)> checkpoint;
    std::function<bool()> keepGoing;
};

class RunSetup {
public:
    // Opens the trajectory for a run with `switches`; throws OutputError when
    // it cannot be used.
    RunSetup(RunSetupOptions options, const ModelSwitches& switches);

    RunFileWriter* record() const { return options.record.get(); }
    TrajectoryWriter* trajectory() const { return trajectory_.get(); }

    // Runs `steps` steps counted on from `firstStep` (see RunSteps), then
    // writes out and closes the trajectory.
    RunOutcome Run(StructureState& s, long long steps, long long firstStep);

    // What the last run measured; null without indicators.
    const RunIndicators* indicators() const { return indicators_ ? &indicators_->result() : nullptr; }

private:
    RunSetupOptions options;
    std::unique_ptr<TrajectoryWriter> trajectory_;
    std::unique_ptr<IndicatorObserver> indicators_;
};
