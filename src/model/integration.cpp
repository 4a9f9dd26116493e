#include "model/integration.h"

#include "model/checked.h"
#include "model/errors.h"
#include "model/forces.h"

using checked::CReal;

namespace {

// Puts the working copy back to the current state, so that it equals the
// current state between steps even after an abandoned one.
void RestoreWorkingCopy(StructureState& s) {
    for (int k = 1; k <= MaxSlots; ++k) {
        s.NewX[k] = s.X[k];
        s.NewY[k] = s.Y[k];
        s.NewZ[k] = s.Z[k];
        s.NewUx[k] = s.Ux[k];
        s.NewUy[k] = s.Uy[k];
        s.NewUz[k] = s.Uz[k];
    }
}

} // namespace

void IntegrationStep(StructureState& s) {
    const bool blockade = s.Switches.blockade; // one answer for both passes
    auto moves = [&](int k) { return s.IsPresent(k) && !(blockade && IsBlockadeSlot(k)); };

    try {
        for (int k = 1; k <= s.TaonCount; ++k) {
            if (!moves(k)) continue;
            // The forces read X, Y, Z only, so all of them see the start of the step.
            Real f = ForceX(s, k);
            s.NewUx[k] = (CReal(s.NewUx[k]) + CReal(f) * s.Dt).v;
            s.NewX[k] = (CReal(s.NewX[k]) + CReal(s.NewUx[k]) * s.Dt).v;
            f = ForceY(s, k);
            s.NewUy[k] = (CReal(s.NewUy[k]) + CReal(f) * s.Dt).v;
            s.NewY[k] = (CReal(s.NewY[k]) + CReal(s.NewUy[k]) * s.Dt).v;
            f = ForceZ(s, k);
            s.NewUz[k] = (CReal(s.NewUz[k]) + CReal(f) * s.Dt).v;
            s.NewZ[k] = (CReal(s.NewZ[k]) + CReal(s.NewUz[k]) * s.Dt).v;
        }
    } catch (const ArithmeticFault&) {
        RestoreWorkingCopy(s);
        throw;
    }

    for (int k = 1; k <= s.TaonCount; ++k) {
        if (moves(k)) AcceptWorkingCopy(s, k);
    }
}
