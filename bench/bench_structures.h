#pragma once
// Structures the benchmarks step: the usual constants on a random crowd or the
// easy square.
#include <random>

#include "figures/figures.h"
#include "model/global.h"

inline void UsualConstants(StructureState& s) {
    s.A1 = 1;
    s.B1 = 2.718L;
    s.A2 = s.A3 = 1;
    s.B2 = s.B3 = 0.3L;
    s.C2 = s.C3 = 0.671L;
    s.D2 = s.D3 = 1.2L;
    s.Dt = 0.001L;
}

// Every `every`-th slot present, at rest, spread over a cube of side 3.
inline StructureState Cube(int every) {
    StructureState s;
    UsualConstants(s);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> side(-1.5, 1.5);
    for (int k = 1; k <= MaxSlots; k += every) {
        s.Present[k] = 1;
        s.X[k] = s.NewX[k] = s.DisplayX[k] = side(rng);
        s.Y[k] = s.NewY[k] = s.DisplayY[k] = side(rng);
        s.Z[k] = s.NewZ[k] = s.DisplayZ[k] = side(rng);
    }
    return s;
}

inline StructureState EasySquare() {
    StructureState s;
    s.FigureMode = false;
    BuildFigure(s);
    s.Dt = 0.001L;
    return s;
}
