#pragma once
#include <QtTest>

#include <cmath>

#include "model/global.h"

// A structure with no particle present and every range constant placing its
// shell at a usual distance, so that the radial terms are all defined.
inline StructureState ShellStructure() {
    StructureState s;
    s.B2 = s.B3 = 0.3L;
    s.C2 = s.C3 = 0.671L;
    s.D2 = s.D3 = 1.2L;
    return s;
}

inline void Place(StructureState& s, int slot, Real x, Real y = 0, Real z = 0) {
    s.Present[slot] = 1;
    s.X[slot] = s.NewX[slot] = s.DisplayX[slot] = x;
    s.Y[slot] = s.NewY[slot] = s.DisplayY[slot] = y;
    s.Z[slot] = s.NewZ[slot] = s.DisplayZ[slot] = z;
}

inline void Launch(StructureState& s, int slot, Real ux, Real uy = 0, Real uz = 0) {
    s.Ux[slot] = s.NewUx[slot] = ux;
    s.Uy[slot] = s.NewUy[slot] = uy;
    s.Uz[slot] = s.NewUz[slot] = uz;
}

// True when `actual` rounds to `expected` at three significant digits; an
// expected 0 stands for a value too small to matter.
inline bool RoundsTo(Real actual, Real expected) {
    if (expected == 0) return std::fabs(actual) < 1e-300L;
    const Real unit = std::pow(10.0L, std::floor(std::log10(std::fabs(expected))) - 2);
    return std::fabs(actual - expected) <= 0.5L * unit * (1 + 1e-9L);
}

#define VERIFY_ROUNDS_TO(actual, expected)                                                    \
    do {                                                                                      \
        const Real a_ = (actual), e_ = (expected);                                            \
        QVERIFY2(RoundsTo(a_, e_), qPrintable(QString::asprintf("%.10Lg, expected about %Lg", \
                                                                a_, e_)));                    \
    } while (0)
