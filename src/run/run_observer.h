#pragma once
// Something that follows a run step by step: a trajectory, a run file, and
// whatever else keeps or measures a run. Steps are counted over the whole
// run (a continued run goes on counting). A false return ends the run;
// failure() then gives the system's reason.

#include <string>

#include "model/global.h"

// How a run ended.
enum class RunEnd { Completed, Fault, Interrupted, WriteFailed };

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The state the run starts from, after `step` steps, before any of this call's.
    virtual bool Begin(StructureState& s, long long step) = 0;
    // Before each step; the window may have changed the switches or dt since the last.
    virtual bool BeforeStep(StructureState&, long long) { return true; }
    // After each completed step.
    virtual bool AfterStep(StructureState& s, long long step) = 0;
    // The run ended holding the state of `step`.
    virtual bool Finish(StructureState& s, long long step, RunEnd end) = 0;
    // Makes what has been written durable.
    virtual bool Checkpoint() { return true; }
    virtual std::string failure() const { return {}; }
    // The file it writes, for messages.
    virtual std::string name() const { return {}; }
};
