/*
 * Draws a picture of two panels, one above the other, each plotting E, PE and their difference
 * against r. Render paints a white image and has each panel drawn in its own half. DrawPanel
 * places the axes, ticks and curves through PlotArea and MapPoint, so they share one scale. That
 * scale comes from the panel's own sampled values, worked out at first use and then kept.
 */
#include "ui/interaction_curves.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPolygonF>

namespace InteractionCurves {

namespace {

// In a picture 209 pixels wide the plot takes 167, so the curves get more than one sample per
// pixel column.
constexpr int Samples = 240;
constexpr Curve Curves[3] = {Curve::E, Curve::PE, Curve::Difference};

// Margins of a plotting area inside its half of the picture: room for the
// caption and legend above, the value labels left, the r labels below. The
// picture's first 8 columns lie outside the dialog, so nothing is drawn there.
constexpr double MarginLeft = 36, MarginRight = 6, MarginTop = 40, MarginBottom = 16;

struct ValueRange {
    double low, high;
};

// The values a panel spans, zero included, with a little room above and below.
ValueRange SampleRange(const Panel& panel) {
    // Starting both at 0 keeps the r axis inside the frame even when the curves stay on one side
    // of it.
    double low = 0, high = 0;
    // Sampling starts at k = 1 because Value divides by r.
    for (int k = 1; k <= Samples; ++k) {
        const double r = RMax * k / Samples;
        for (Curve c : Curves) {
            const double v = Value(panel, c, r);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // Values from -2 to 8 give a pad of 0.5 and a range of -2.5 to 8.5.
    const double pad = (high - low) * 0.05;
    return {low - pad, high + pad};
}

ValueRange RangeOf(int index) {
    // MapPoint asks for the range at each point, so both are sampled once and kept; index must be
    // 0 or 1.
    static const ValueRange ranges[2] = {SampleRange(Panels[0]), SampleRange(Panels[1])};
    return ranges[index];
}

QString Number(double v, int digits = 4) { return QString::number(v, 'g', digits); }

void DrawPanel(QPainter& p, QSize size, int index) {
    const Panel& panel = Panels[index];
    const QRectF area = PlotArea(size, index);
    const ValueRange range = RangeOf(index);
    const double top = area.top() - MarginTop;

    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(12, top + 11),
               QStringLiteral("A1=%1  A2=%2  B1=B2=%3")
                   .arg(Number(panel.A1), Number(panel.A2), Number(panel.B1)));

    // Legend: a short stroke of each curve's colour and its name.
    const char* names[3] = {"E", "PE", "E-PE"};
    for (int k = 0; k < 3; ++k) {
        const double x = 12 + k * 62;
        p.setPen(QColor::fromRgb(CurveColour(Curves[k])));
        p.drawLine(QPointF(x, top + 21), QPointF(x + 16, top + 21));
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 20, top + 25), QString::fromLatin1(names[k]));
    }

    // Axes: r along value 0, value along r = 0, with the end values marked.
    p.setPen(QColor(160, 160, 160));
    p.drawRect(area);
    p.setPen(Qt::black);
    const QPointF origin = MapPoint(size, index, 0, 0);
    p.drawLine(QPointF(area.left(), origin.y()), QPointF(area.right(), origin.y()));
    p.drawLine(QPointF(area.left(), area.top()), QPointF(area.left(), area.bottom()));
    for (int r = 1; r <= static_cast<int>(RMax); ++r) {
        const QPointF tick = MapPoint(size, index, r, 0);
        p.drawLine(tick, tick + QPointF(0, 3));
    }
    p.drawText(QPointF(area.right() - 22, area.bottom() + 12), QStringLiteral("r=%1").arg(RMax));
    p.drawText(QPointF(10, area.top() + 8), Number(range.high, 2));
    p.drawText(QPointF(10, area.bottom()), Number(range.low, 2));
    p.drawText(QPointF(26, origin.y() + 4), QStringLiteral("0"));

    p.setClipRect(area);
    for (Curve c : Curves) {
        QPolygonF line;
        for (int k = 1; k <= Samples; ++k) {
            const double r = RMax * k / Samples;
            line << MapPoint(size, index, r, Value(panel, c, r));
        }
        p.setPen(QPen(QColor::fromRgb(CurveColour(c)), 1));
        p.drawPolyline(line);
    }
    // The next panel uses the same painter and lies outside this area, so the clip must be lifted.
    p.setClipping(false);
}

} // namespace

// Needs r above 0. PE is A1 times r to the power B1 / r, so at r = 1 it equals A1 whatever B1 is.
double Value(const Panel& panel, Curve curve, double r) {
    const double e = panel.A2 * std::exp(-panel.B2 / r);
    const double pe = panel.A1 * std::pow(r, panel.B1 / r);
    switch (curve) {
    case Curve::E: return e;
    case Curve::PE: return pe;
    case Curve::Difference: return e - pe;
    }
    return 0;
}

QRgb CurveColour(Curve curve) {
    switch (curve) {
    case Curve::E: return qRgb(0, 0, 255);
    case Curve::PE: return qRgb(255, 0, 0);
    case Curve::Difference: return qRgb(0, 128, 0);
    }
    return qRgb(0, 0, 0);
}

// For a 209 x 385 picture and index 1, half is 192.5, so the area starts at y = 232.5 and measures
// 167 by 136.5.
QRectF PlotArea(QSize size, int index) {
    const double half = size.height() / 2.0;
    const double top = half * index;
    return QRectF(MarginLeft, top + MarginTop, size.width() - MarginLeft - MarginRight,
                  half - MarginTop - MarginBottom);
}

QPointF MapPoint(QSize size, int index, double r, double value) {
    const QRectF area = PlotArea(size, index);
    const ValueRange range = RangeOf(index);
    // Screen y grows downwards, so the value is measured from the high end: with a range of -2.5
    // to 8.5, the value 3 lands 5.5 / 11, or halfway, down.
    return {area.left() + r / RMax * area.width(),
            area.top() + (range.high - value) / (range.high - range.low) * area.height()};
}

QImage Render(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    for (int index = 0; index < 2; ++index) DrawPanel(p, size, index);
    return image;
}

} // namespace InteractionCurves
