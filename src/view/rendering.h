#pragma once
#include "model/global.h"
#include "view/canvas.h"
#include "view/trails.h"
#include "view/view_state.h"

// Paints the drawing area black from (0, 0) to (windowWidth, panTop), exclusive.
void ClearDrawingArea(Canvas& canvas);

// Draws the present particles of the structure in the current orientation.
// With trails, each drawn particle's path over the history's kept steps lies
// under the markers, in the particle's colour and darker the older it is;
// the history's last step is taken to be the one drawn. Without `trails` the
// view's own are drawn. No trails (or a history of length 0) draws exactly
// the picture without them.
void DrawStructure(const StructureState& state, ViewState& view, Canvas& canvas,
                   const TrailHistory* trails = nullptr);

// Turns the built-in figure in place by the pending angles and draws it.
void DrawFigure(StructureState& state, ViewState& view, Canvas& canvas);

// DrawFigure in figure mode, DrawStructure otherwise.
void RedrawView(StructureState& state, ViewState& view, Canvas& canvas);

// Turns DisplayX/Y/Z[1..n] in place by the current RotationMatrix and projects
// them into ScreenX/ScreenY, whatever Present says; nothing for n <= 0.
void RotateAndProjectFigure(StructureState& state, ViewState& view, int n);

// Marker and number colour of particle i: by parity for taons (Zivuzudu),
// by group for gravons.
QRgb ParticleColour(const StructureState& state, int i);
