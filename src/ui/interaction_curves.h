#pragma once
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

// The editor's illustration of the pair interactions: two panels, each with
// E(r) = A2 exp(-B2 / r), PE(r) = A1 r^(B1 / r) and E - PE over 0 < r <= 6.
namespace InteractionCurves {

struct Panel {
    double A1, B1, A2, B2;
};

// Upper panel: A1 = A2 = 1; lower panel: A1 = 10.3, A2 = 1; B1 = B2 = 2.718.
constexpr Panel Panels[2] = {{1.0, 2.718, 1.0, 2.718}, {10.3, 2.718, 1.0, 2.718}};
constexpr double RMax = 6.0;

enum class Curve { E, PE, Difference };

double Value(const Panel& panel, Curve curve, double r);
QRgb CurveColour(Curve curve);

// The plotting area of panel `index` (0 upper, 1 lower) inside an image of `size`.
QRectF PlotArea(QSize size, int index);
// Where the point (r, value) of panel `index` is drawn.
QPointF MapPoint(QSize size, int index, double r, double value);

// The whole illustration, white background.
QImage Render(QSize size);

} // namespace InteractionCurves
