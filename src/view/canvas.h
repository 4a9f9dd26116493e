#pragma once
#include <QFont>
#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <optional>

// The retained picture of the drawing area. The drawing routines paint into
// `image`; the main window's drawing widget only shows it.
struct Canvas {
    QImage image;        // the drawing area: client width x panTop pixels, RGB32
    int windowWidth = 0; // outer width of the main window, frame included
    int panTop = 0;      // top of the bottom panel = height of the drawing area
    QFont font;          // font of the point numbers (the window's default font)
    // Every pixel the drawing routines set since the area was last cleared
    // lies inside `ink`, and `inkKey` is the image's cacheKey() right after
    // they drew: while it still matches, nothing else has touched the image
    // and clearing the ink clears the whole area (0 = unknown).
    QRect ink;
    qint64 inkKey = 0;
};

// Sizes the image to clientWidth x panTop (keeping it when the size is the same;
// a new image starts black) and records the window's outer width and panTop.
void PrepareCanvas(Canvas& canvas, int clientWidth, int panTop, int windowOuterWidth);

// The canvas operations below clip to the image and take coordinates of any
// size; nothing outside the image is touched and no work is spent there.

// Fills the rectangle from (left, top) to (right, bottom), both exclusive.
void FillBlock(QImage& image, std::int64_t left, std::int64_t top, std::int64_t right,
               std::int64_t bottom, QRgb colour);

// A 1-pixel line from (x0, y0) to (x1, y1): the start pixel is set, the end
// pixel is not, as a pen's line-to leaves it.
void DrawLine(QImage& image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              QRgb colour);

// Writes texts into an image, each with its top-left corner at a point, in a
// colour on an opaque box as wide as the text and as high as the font. One
// writer serves a whole picture; it opens its painter at the first text that
// meets the image.
class TextWriter {
public:
    TextWriter(QImage& image, const QFont& font);
    // Returns the part of the image the text may have touched (empty when none).
    QRect Write(std::int64_t x, std::int64_t y, const QString& text, QRgb colour, QRgb background);

private:
    QImage& image;
    QFont font;
    QFontMetrics metrics;
    std::optional<QPainter> painter;
};
