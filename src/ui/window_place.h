#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a tool window of frame size `tool` goes beside a window whose frame
// is `owner`, on a screen whose free area is `screen`: to its right, else to
// its left, below or above, the first of these with room for the whole
// frame; with room nowhere, to its right moved onto the screen. The owner
// keeps its own place. Returns the frame's top left corner.
QPoint PlaceBeside(const QRect& owner, const QSize& tool, const QRect& screen);

class QWidget;

// The frame margins of `tool`, a tool window of `owner`: its own once it has
// been framed, before that the owner's (the desktop's for both). Scaled,
// margins are whole logical pixels rounded from the frame's own: a spare
// pixel keeps the tool's edge on the screen.
QSize ToolFrameMargins(const QWidget& owner, const QWidget& tool);

// Moves `tool` beside `owner` on the owner's screen (PlaceBeside); the owner
// keeps its place. Nothing moves when the owner has no screen.
void MoveBeside(const QWidget& owner, QWidget& tool);
