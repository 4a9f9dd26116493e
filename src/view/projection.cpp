#include "view/projection.h"

#include <cmath>
#include <limits>

std::optional<std::int32_t> RoundHalfEven(Real value) {
    if (!std::isfinite(value)) return std::nullopt;
    // Decided from floor and the fraction, so the result does not depend on the
    // current rounding mode of the FPU.
    const Real lower = std::floor(value);
    const Real fraction = value - lower; // exact for every finite long double
    Real rounded = lower;
    if (fraction > 0.5L) {
        rounded = lower + 1;
    } else if (fraction == 0.5L) {
        rounded = std::fmod(lower, 2.0L) == 0 ? lower : lower + 1;
    }
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

void BuildRotationMatrix(ViewState& view, Real teta, Real psi, Real phi) {
    const Real sa = std::sin(teta), ca = std::cos(teta);
    const Real sb = std::sin(psi), cb = std::cos(psi);
    const Real sc = std::sin(phi), cc = std::cos(phi);
    Matrix3& m = view.RotationMatrix;
    m[0][0] = cb * cc;
    m[0][1] = -cb * sc;
    m[0][2] = sb;
    m[1][0] = sa * sb * cc + ca * sc;
    m[1][1] = -sa * sb * sc + ca * cc;
    m[1][2] = -sa * cb;
    m[2][0] = -ca * sb * cc + sa * sc;
    m[2][1] = ca * sb * sc + sa * cc;
    m[2][2] = ca * cb;
}

Vec3 RotatePoint(const ViewState& view, const Vec3& p) {
    const Matrix3& m = view.RotationMatrix;
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
}

void ProjectPoint(ViewState& view, const Vec3& r, int i) {
    // Plain IEEE arithmetic: a point far out, infinite or NaN must only be left
    // undrawn, never stop the drawing with a fault.
    const Real px = static_cast<Real>(view.CenterX) + (r.x * view.Scale) / 2 + view.PanX;
    const Real py = static_cast<Real>(view.CenterY) + (r.z * view.Scale) / 2 + view.PanY;
    const auto sx = RoundHalfEven(px);
    const auto sy = RoundHalfEven(py);
    if (!sx || !sy) {
        view.Projected[i] = false;
        return;
    }
    view.ScreenX[i] = *sx;
    view.ScreenY[i] = *sy;
    view.Projected[i] = true;
}

void ComputeCenter(ViewState& view, int windowOuterWidth, int panTop) {
    // Both halves are exact and well inside the 32-bit range.
    view.CenterX = RoundHalfEven(static_cast<Real>(windowOuterWidth) / 2).value_or(0);
    view.CenterY = RoundHalfEven(static_cast<Real>(panTop) / 2).value_or(0);
}
