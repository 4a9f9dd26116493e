/*
 * Turns button, mouse, trackbar and timer events into changes of the view state, followed by one
 * redraw where the picture depends on them. The pending Turn angles act in two ways: a figure is
 * turned in place by them at each redraw, a zoom or pan included, while a structure shows them
 * only once they are added to its View angles. State is therefore changed before the redraw, and
 * pending angles are cleared where the turn must not be applied again.
 */
#include "view/view_commands.h"

#include <iterator>

#include "view/rendering.h"

namespace {

Real& PendingAngle(ViewState& view, TurnAxis axis) {
    switch (axis) {
    case TurnAxis::Teta: return view.TurnTeta;
    case TurnAxis::Psi: return view.TurnPsi;
    case TurnAxis::Phi: break;
    }
    return view.TurnPhi;
}

Real& ViewAngle(ViewState& view, TurnAxis axis) {
    switch (axis) {
    case TurnAxis::Teta: return view.ViewTeta;
    case TurnAxis::Psi: return view.ViewPsi;
    case TurnAxis::Phi: break;
    }
    return view.ViewPhi;
}

void ClearPendingAngles(ViewState& view) {
    view.TurnTeta = 0;
    view.TurnPsi = 0;
    view.TurnPhi = 0;
}

// AngleStep and ZoomStep for the trackbar positions 0..10.
struct TrackBarSteps {
    Real angleStep, zoomStep;
};
constexpr TrackBarSteps TrackBarTable[] = {
    {0.0005L, 0.5L}, {0.001L, 1}, {0.002L, 2}, {0.003L, 3}, {0.005L, 5}, {0.01L, 7},
    {0.05L, 10},     {0.1L, 15},  {0.5L, 20},  {1, 30},     {2, 50},
};

} // namespace

void RotationCommand(StructureState& state, ViewState& view, Canvas& canvas, TurnAxis axis,
                     int sign) {
    // A reference into the view state, so the reset at the end clears the stored angle itself.
    Real& turn = PendingAngle(view, axis);
    if (sign > 0) turn += view.AngleStep;
    else if (sign < 0) turn -= view.AngleStep;
    if (state.FigureMode) {
        DrawFigure(state, view, canvas);
    } else {
        // DrawStructure reads only the View angles, so the turn has to be added before drawing.
        ViewAngle(view, axis) += turn;
        DrawStructure(state, view, canvas);
    }
    // Only this button's angle: a spin about the other axes keeps going.
    turn = 0;
}

void DaoStopCommand(StructureState& state, ViewState& view, Canvas& canvas) {
    // Cleared before the redraw, otherwise a figure would take one more turn on stopping.
    ClearPendingAngles(view);
    RedrawView(state, view, canvas);
}

void ZoomForwardCommand(StructureState& state, ViewState& view, Canvas& canvas) {
    view.Scale += 3 * view.ZoomStep;
    RedrawView(state, view, canvas);
}

// With ZoomStep 3 the limit is 27: a scale of 27 drops by 9 to 18, and 18 is then divided to 6.
void ZoomBackCommand(StructureState& state, ViewState& view, Canvas& canvas) {
    // Large pictures shrink in equal steps, small ones by the factor ZoomStep,
    // so the scale never reaches zero from here.
    if (view.Scale >= 9 * view.ZoomStep) view.Scale -= 3 * view.ZoomStep;
    else view.Scale = view.Scale / view.ZoomStep;
    RedrawView(state, view, canvas);
}

void TrackBarCommand(ViewState& view, int position) {
    // A position outside the table leaves both steps unchanged.
    if (position < 0 || position >= static_cast<int>(std::size(TrackBarTable))) return;
    view.AngleStep = TrackBarTable[position].angleStep;
    view.ZoomStep = TrackBarTable[position].zoomStep;
}

void MousePressCommand(ViewState& view, DragButton button, int x, int y) {
    if (button == DragButton::Right) {
        view.RightPressX = x;
        view.RightPressY = y;
    } else {
        view.LeftPressX = x;
        view.LeftPressY = y;
    }
}

void MouseReleaseCommand(StructureState& state, ViewState& view, Canvas& canvas, DragButton button,
                         int x, int y, bool showSpinChecked) {
    const bool right = button == DragButton::Right;
    // Pixel differences become extended before they are multiplied.
    const Real dx = static_cast<Real>(std::int64_t{x} - (right ? view.RightPressX : view.LeftPressX));
    // Widening x and y to 64 bits keeps the subtraction from overflowing.
    const Real dy = static_cast<Real>(std::int64_t{y} - (right ? view.RightPressY : view.LeftPressY));
    if (right) {
        view.TurnPsi -= dx * view.AngleStep;
        // Dragging up makes dy negative and enlarges: 10 pixels up at ZoomStep 3 add 30 to the
        // scale.
        view.Scale -= dy * view.ZoomStep;
    } else {
        view.TurnPhi -= dx * view.AngleStep;
        view.TurnTeta += dy * view.AngleStep;
    }

    if (state.FigureMode) {
        DrawFigure(state, view, canvas);
    } else {
        // Adds just the axes this button turns, so an angle pending on another axis does not reach
        // the orientation.
        if (right) {
            view.ViewPsi += view.TurnPsi;
        } else {
            view.ViewPhi += view.TurnPhi;
            view.ViewTeta += view.TurnTeta;
        }
        DrawStructure(state, view, canvas);
        ClearPendingAngles(view);
    }
    // With ShowSpin checked a figure keeps its pending turn and spins on.
    if (!showSpinChecked) ClearPendingAngles(view);
}

void MoveToCenterCommand(StructureState& state, ViewState& view, Canvas& canvas) {
    view.Scale = 120;
    view.PanX = 0;
    view.PanY = 0;
    RedrawView(state, view, canvas);
}

void PanCommand(StructureState& state, ViewState& view, Canvas& canvas, int dx, int dy) {
    view.PanX += static_cast<Real>(dx) * view.PanStep;
    view.PanY += static_cast<Real>(dy) * view.PanStep;
    RedrawView(state, view, canvas);
}

void TimerCommand(StructureState& state, ViewState& view, Canvas& canvas) {
    // Each tick turns a figure by its pending angles, while a structure is redrawn in the same
    // orientation.
    if (view.SpinActive) RedrawView(state, view, canvas);
}

void ShowNumbersCommand(StructureState& state, ViewState& view, Canvas& canvas, bool checked) {
    view.ShowNumbers = checked;
    RedrawView(state, view, canvas);
}
