#pragma once
#include "model/global.h"

// One step of length Dt with the Blockade rule, using the reference forces.
// On an arithmetic fault the working copy is restored from the current state
// and the fault is rethrown; X..Uz and Display* keep the last completed step.
void IntegrationStep(StructureState& s);

// The copy pass for particle k: its working copy becomes its current state
// and the point the view draws.
inline void AcceptWorkingCopy(StructureState& s, int k) {
    s.X[k] = s.NewX[k];
    s.Ux[k] = s.NewUx[k];
    s.Y[k] = s.NewY[k];
    s.Uy[k] = s.NewUy[k];
    s.Z[k] = s.NewZ[k];
    s.Uz[k] = s.NewUz[k];
    s.DisplayX[k] = s.NewX[k];
    s.DisplayY[k] = s.NewY[k];
    s.DisplayZ[k] = s.NewZ[k];
}
