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
