#pragma once
#include "model/global.h"

// The integration step of the run loop: the same results as IntegrationStep
// bit for bit (positions, velocities, working and display copies), and the
// same fault with the same state left behind. Each pair's distance and radial
// terms are computed once per step and shared by both directions and all three
// components, and the pairs are spread over up to FastStepThreads() threads,
// more of them the more pairs there are (a small structure stays on the
// calling thread). The split changes no operation, so every thread count
// gives the same bits.
void FastIntegrationStep(StructureState& s);

// The most threads one fast step may use, the calling thread included. At
// the start it is the number of cores the system reports (at least 1).
int FastStepThreads();

// Sets that limit for every later step of the program (1 = the calling
// thread alone); values beyond the cores the system has are allowed. Call it
// between steps, not during one.
void SetFastStepThreads(int threads);

// The largest limit SetFastStepThreads accepts.
constexpr int MaxFastStepThreads = 64;

// The fast path alone. Returns true when it completed the step; returns false,
// with the state untouched, when it met an arithmetic fault or a value it
// leaves to the reference (an infinite or NaN coordinate or constant, or the
// floating-point unit set to other than round-to-nearest extended precision).
// With useHelpers false it runs on the calling thread alone (for measuring
// what the helper threads bring).
bool TryFastIntegrationStep(StructureState& s, bool useHelpers = true);

// FastIntegrationStep on the calling thread alone.
void FastIntegrationStepOnOneThread(StructureState& s);
