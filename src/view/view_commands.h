#pragma once
#include "model/global.h"
#include "view/canvas.h"
#include "view/view_state.h"

// The view commands of the main window. Each changes the view state and, where
// the command redraws, draws the picture into the canvas once.

enum class TurnAxis { Teta, Psi, Phi };
enum class DragButton { Right, LeftOrMiddle };

// A rotation button: the pending angle of `axis` changes by sign * AngleStep.
void RotationCommand(StructureState& state, ViewState& view, Canvas& canvas, TurnAxis axis, int sign);
void DaoStopCommand(StructureState& state, ViewState& view, Canvas& canvas);
void ZoomForwardCommand(StructureState& state, ViewState& view, Canvas& canvas);
void ZoomBackCommand(StructureState& state, ViewState& view, Canvas& canvas);
// Trackbar position 0..10 sets AngleStep and ZoomStep; no redraw.
void TrackBarCommand(ViewState& view, int position);
void MousePressCommand(ViewState& view, DragButton button, int x, int y);
void MouseReleaseCommand(StructureState& state, ViewState& view, Canvas& canvas, DragButton button,
                         int x, int y, bool showSpinChecked);
void MoveToCenterCommand(StructureState& state, ViewState& view, Canvas& canvas);
// Ctrl+arrow pans: PanX += dx * PanStep, PanY += dy * PanStep.
void PanCommand(StructureState& state, ViewState& view, Canvas& canvas, int dx, int dy);
// The 300 ms timer: redraws while SpinActive is set, otherwise does nothing.
void TimerCommand(StructureState& state, ViewState& view, Canvas& canvas);
// "Show Numbers of Points": ShowNumbers := checked; redraw.
void ShowNumbersCommand(StructureState& state, ViewState& view, Canvas& canvas, bool checked);
