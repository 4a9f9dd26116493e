#include "figures/figures.h"

#include <cmath>
#include <numbers>

namespace {

struct Point {
    Real X, Y, Z;
};

Point DisplayPoint(const StructureState& s, int k) {
    return {s.DisplayX[k], s.DisplayY[k], s.DisplayZ[k]};
}

void StoreDisplayPoint(StructureState& s, int k, const Point& p) {
    s.DisplayX[k] = p.X;
    s.DisplayY[k] = p.Y;
    s.DisplayZ[k] = p.Z;
}

// The point that divides the segment from Q to P in the ratio 1 : w, i.e.
// (w·P + Q) / (1 + w): w = 1 gives the midpoint, w = 1/2 with P a vertex and Q
// the midpoint of the opposite edge gives the triangle's centroid.
// w arrives as a double, as the weight always has; the sums stay extended.
Point DivideSegment(double w, const Point& p, const Point& q) {
    const Real weight = w;
    const Real divisor = 1 + weight;
    return {(p.X * weight + q.X) / divisor,
            (p.Y * weight + q.Y) / divisor,
            (p.Z * weight + q.Z) / divisor};
}

// One row of the spiral: Va, Vb, Vc, Vd are the newest tetrahedron, and the
// new vertex Vk is Vd reflected through the centroid of the face VaVbVc.
struct SpiralRow {
    int k, a, b, c, d;
};

constexpr SpiralRow SpiralRows[] = {
    {6, 1, 2, 5, 3},      {7, 1, 2, 6, 5},      {8, 2, 6, 7, 1},
    {9, 2, 6, 8, 7},      {10, 2, 8, 9, 6},     {11, 2, 8, 10, 9},
    {12, 2, 10, 11, 8},   {13, 2, 10, 12, 11},  {14, 10, 12, 13, 2},
    {15, 10, 12, 14, 13}, {16, 10, 14, 15, 12}, {17, 10, 14, 16, 15},
    {18, 10, 16, 17, 14}, {19, 10, 16, 18, 17},
};

// ZivazuVeiral: sixteen tetrahedra on 19 vertices, written to display entries
// 1..19. Each vertex is stored as soon as it is known and read back from the
// display arrays by the later rows.
void BuildSpiral(StructureState& s) {
    // Keep the sine a run-time evaluation of the extended constant π/3.
    volatile Real thirdOfPi = std::numbers::pi_v<Real> / 3;
    const Real R = 0.5L / std::sin(static_cast<Real>(thirdOfPi));
    const Real h = std::sqrt(1 - 0.5L * 0.5L);
    const Real H = std::sqrt(h * h - 0.5L * 0.5L);
    const double w = static_cast<double>((h - R) / R);

    StoreDisplayPoint(s, 1, {0, 0, 0});
    StoreDisplayPoint(s, 2, {1, 0, 0});
    StoreDisplayPoint(s, 3, {0.5L, 0, h});
    StoreDisplayPoint(s, 4, {0.5L, H, h - R});
    StoreDisplayPoint(s, 5, {0.5L, -H, h - R});

    for (const SpiralRow& row : SpiralRows) {
        const Point m = DivideSegment(1, DisplayPoint(s, row.b), DisplayPoint(s, row.a));
        const Point g = DivideSegment(w, DisplayPoint(s, row.c), m);
        const Point d = DisplayPoint(s, row.d);
        StoreDisplayPoint(s, row.k, {g.X * 2 - d.X, g.Y * 2 - d.Y, g.Z * 2 - d.Z});
    }
}

// The default structure: four taons at rest on the corners of a square, with
// a fixed set of constants. Slots 5..60, Dt and everything else stay as they are.
void BuildEasySquare(StructureState& s) {
    const Real side = 0.212L;
    StoreDisplayPoint(s, 1, {side, side, -side});
    StoreDisplayPoint(s, 2, {side, side, side});
    StoreDisplayPoint(s, 3, {-side, side, side});
    StoreDisplayPoint(s, 4, {-side, side, -side});

    s.A1 = 1;
    s.B1 = 2.718L;
    s.A2 = 1;
    s.B2 = 0.3L;
    s.C2 = 0.671L;
    s.D2 = 1.2L;
    s.A3 = 1;
    s.B3 = 0.3L;
    s.C3 = 0.671L;
    s.D3 = 1.2L;

    for (int i = 1; i <= 4; ++i) {
        s.Present[i] = 1;
        s.Ux[i] = s.Uy[i] = s.Uz[i] = 0;
        s.NewUx[i] = s.Ux[i];
        s.NewUy[i] = s.Uy[i];
        s.NewUz[i] = s.Uz[i];
        s.X[i] = s.DisplayX[i];
        s.Y[i] = s.DisplayY[i];
        s.Z[i] = s.DisplayZ[i];
        s.NewX[i] = s.X[i];
        s.NewY[i] = s.Y[i];
        s.NewZ[i] = s.Z[i];
    }
}

} // namespace

void BuildFigure(StructureState& s) {
    s.DisplayX.fill(0);
    s.DisplayY.fill(0);
    s.DisplayZ.fill(0);

    if (!s.FigureMode) {
        BuildEasySquare(s);
        return;
    }
    if (s.FigureKind != 1) return;
    BuildSpiral(s);
}
