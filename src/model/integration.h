#pragma once
#include "model/global.h"

// One step of length Dt with the Blockade rule, using the reference forces.
// On an arithmetic fault the working copy is restored from the current state
// and the fault is rethrown; X..Uz and Display* keep the last completed step.
void IntegrationStep(StructureState& s);
