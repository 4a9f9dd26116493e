#pragma once
#include <array>
#include <cstdint>

#include "model/real.h"
#include "model/slot_array.h"

class TrailHistory;

// A point of the model, or a rotated point.
struct Vec3 {
    Real x = 0, y = 0, z = 0;
};

using Matrix3 = std::array<std::array<Real, 3>, 3>; // [row][column], m11 = [0][0]

// Orientation, zoom, pan and the projected pixels of the picture. One instance
// lives beside the structure state and is passed by reference.
struct ViewState {
    Real TurnTeta = 0, TurnPsi = 0, TurnPhi = 0; // pending turns about x, y, z (radians)
    Real ViewTeta = 0, ViewPsi = 0, ViewPhi = 0; // structure orientation (radians)
    Matrix3 RotationMatrix{};
    Real Scale = 120;        // a model length L covers L*Scale/2 pixels
    Real PanX = 0, PanY = 0; // pixel offset of the whole picture
    std::int32_t CenterX = 0, CenterY = 0; // pixel of the model origin before panning
    SlotArray<std::int32_t> ScreenX, ScreenY; // projected pixel of each point
    // False when the last projection of a point gave no pixel (infinite, NaN or
    // beyond the 32-bit range); such points are not drawn.
    SlotArray<bool> Projected;
    Real PanStep = 5;     // pixels per pan command
    Real ZoomStep = 3;    // zoom step of the zoom buttons and right-button drags
    Real AngleStep = 0.01L; // radians per rotation button press and per dragged pixel
    bool SpinActive = false;  // mirrors the "ShowSpin" check mark
    bool ShowNumbers = false; // mirrors the "Show Numbers of Points" check mark
    // The paths the structure is drawn with (View > Trails); none, or one of
    // length 0, draws the picture without them.
    const TrailHistory* Trails = nullptr;
    std::int32_t RightPressX = 0, RightPressY = 0; // last right-button press
    std::int32_t LeftPressX = 0, LeftPressY = 0;   // last left- or middle-button press
};
