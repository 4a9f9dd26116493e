#pragma once
#include <QFont>
#include <QImage>

// The retained picture of the drawing area. The drawing routines paint into
// `image`; the main window's drawing widget only shows it.
struct Canvas {
    QImage image;        // the drawing area: client width x panTop pixels, RGB32
    int windowWidth = 0; // outer width of the main window, frame included
    int panTop = 0;      // top of the bottom panel = height of the drawing area
    QFont font;          // font of the point numbers (the window's default font)
};
