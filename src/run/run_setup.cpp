/*
 * Builds a run's observers from the options and drives the run with them. The constructor makes
 * the trajectory writer and the indicators; Run lends them to RunSteps as plain pointers while
 * this object goes on owning them.
 */
#include "run/run_setup.h"

#include <utility>

RunSetup::RunSetup(RunSetupOptions o, const ModelSwitches& switches) : options(std::move(o)) {
    if (!options.trajectory.empty()) {
        if (options.trajectoryFile)
            trajectory_ = std::make_unique<TrajectoryWriter>(options.trajectory, std::move(*options.trajectoryFile),
                                                             options.format, switches, options.every);
        else
            trajectory_ = std::make_unique<TrajectoryWriter>(options.trajectory, options.format, switches,
                                                             options.every);
        // Moving out of an optional leaves it engaged, so it takes the reset to empty it.
        options.trajectoryFile.reset();
    }
    if (options.indicators) indicators_ = std::make_unique<IndicatorObserver>(options.step, options.escapeRadius);
}

RunOutcome RunSetup::Run(StructureState& s, long long steps, long long firstStep) {
    RunPlan plan;
    plan.steps = steps;
    plan.firstStep = firstStep;
    plan.step = options.step;
    if (options.record) plan.observers.push_back(options.record.get());
    if (trajectory_) plan.observers.push_back(trajectory_.get());
    if (indicators_) plan.observers.push_back(indicators_.get());
    plan.progress = options.progress;
    plan.checkpointSeconds = options.checkpointSeconds;
    plan.checkpoint = options.checkpoint;
    plan.keepGoing = options.keepGoing;
    const RunOutcome outcome = RunSteps(s, plan);
    // The writer's destructor does not flush, so text still in its buffer goes out here.
    if (trajectory_) trajectory_->Close();
    return outcome;
}
