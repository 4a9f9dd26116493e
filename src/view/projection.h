#pragma once
#include <cstdint>
#include <optional>

#include "view/view_state.h"

// Round to the nearest integer, halves to the even neighbour; nullopt when the
// value is not finite or lies outside the 32-bit range.
std::optional<std::int32_t> RoundHalfEven(Real value);

// RotationMatrix := Rx(teta) * Ry(psi) * Rz(phi), in extended precision.
void BuildRotationMatrix(ViewState& view, Real teta, Real psi, Real phi);

// RotationMatrix * p, each row's products summed from left to right.
Vec3 RotatePoint(const ViewState& view, const Vec3& p);

// ScreenX/ScreenY[i] := the pixel of the rotated point r (its x across, z down).
void ProjectPoint(ViewState& view, const Vec3& r, int i);

// CenterX := round(windowOuterWidth / 2), CenterY := round(panTop / 2).
void ComputeCenter(ViewState& view, int windowOuterWidth, int panTop);
