/*
 * Draws measures of a run as curves over a range of steps, marks the current step, and turns a
 * place under the pointer into a step. The setters store what is to be shown and ask for a
 * repaint; paintEvent works out the whole picture from that state each time. Drawing and mouse
 * share one scale, since xOf and stepAt undo each other up to rounding. A press or drag only emits
 * stepChosen: the mark moves when setPosition is called.
 */
#include "ui/timeline_strip.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

QColor TimelineStrip::colour(Curve c) {
    switch (c) {
    case Spread: return QColor(0, 90, 200);
    case Closest: return QColor(200, 40, 40);
    case Energy: return QColor(0, 140, 60);
    }
    return Qt::black;
}

TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TimelineStrip"));
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole
    // rectangle itself before it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("How the run went: click a place to show its step"));
}

QSize TimelineStrip::sizeHint() const { return {360, fontMetrics().height() * 3}; }
QSize TimelineStrip::minimumSizeHint() const { return {60, fontMetrics().height() * 2}; }

// The order is kept as given. paintEvent joins columns by the last point it meets in each, so the
// points should come in rising steps.
void TimelineStrip::setPoints(const std::vector<GlancePoint>& from) {
    points.clear();
    points.reserve(from.size());
    for (const GlancePoint& p : from)
        points.push_back({p.step,
                          {static_cast<double>(p.r_max), static_cast<double>(p.d_min),
                           static_cast<double>(p.kinetic_energy)}});
    update();
}

void TimelineStrip::setRange(long long f, long long l) {
    if (f == first && l == last) return;
    first = f;
    last = std::max(f, l);
    update();
}

void TimelineStrip::setPosition(long long step) {
    if (step == position) return;
    position = step;
    update();
}

void TimelineStrip::setShown(Curve c, bool on) {
    show[c] = on;
    update();
}

void TimelineStrip::setMargin(int pixels) {
    margin = std::max(pixels, 0);
    update();
}

// With width 121 and margin 10 the span is 100 pixels: in a range of 0 to 200, step 50 lies at 10
// + 0.25 * 100 = 35. Steps outside the range land on its nearer end.
int TimelineStrip::xOf(long long step) const {
    const int span = std::max(width() - 2 * margin - 1, 1);
    // A range of a single step would divide by zero below.
    if (last <= first) return margin;
    const double at = static_cast<double>(step - first) / static_cast<double>(last - first);
    return margin + static_cast<int>(std::lround(std::clamp(at, 0.0, 1.0) * span));
}

long long TimelineStrip::stepAt(int x) const {
    const int span = std::max(width() - 2 * margin - 1, 1);
    // Places in the margins count as the first or last step, so a drag past either end stays in
    // range.
    const double at = std::clamp(static_cast<double>(x - margin) / span, 0.0, 1.0);
    return first + std::llround(at * static_cast<double>(last - first));
}

void TimelineStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int top = 3, bottom = height() - 4;
    const int columns = width();
    for (int c = 0; c < CurveCount; ++c) {
        if (!show[c]) continue;
        // Each curve fills the strip's height between its own least and
        // largest value over the steps in range.
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (const Point& p : points)
            if (p.step >= first && p.step <= last && std::isfinite(p.value[c]))
                low = std::min(low, p.value[c]), high = std::max(high, p.value[c]);
        // Without a finite value in range, low is still infinity and high minus infinity, and the
        // curve is left out.
        if (!(low <= high)) continue;
        auto y = [&](double v) {
            // The pixel y grows downwards, so the largest value maps to top. A curve that never
            // changes has no range to scale by and runs at half height.
            const double at = high > low ? (v - low) / (high - low) : 0.5;
            return bottom - at * (bottom - top);
        };
        // A column of pixels shows all the values that fall in it, from
        // their least to their largest, joined to the column before.
        std::vector<double> least(static_cast<std::size_t>(columns), std::numeric_limits<double>::quiet_NaN());
        std::vector<double> most = least, lastIn = least;
        for (const Point& p : points) {
            if (p.step < first || p.step > last || !std::isfinite(p.value[c])) continue;
            // The clamp keeps the index inside the vectors when the margin is wider than the
            // strip: width 10 and margin 20 would give x = 20.
            const auto x = static_cast<std::size_t>(std::clamp(xOf(p.step), 0, columns - 1));
            const double v = y(p.value[c]);
            least[x] = std::isnan(least[x]) ? v : std::min(least[x], v);
            most[x] = std::isnan(most[x]) ? v : std::max(most[x], v);
            lastIn[x] = v;
        }
        painter.setPen(QPen(colour(Curve(c)), 1.5));
        painter.setRenderHint(QPainter::Antialiasing, true);
        // An x of -1 means that no column has been drawn yet. Empty columns are skipped without
        // resetting it, so a straight line bridges the gap.
        QPointF before(-1, 0);
        for (int x = 0; x < columns; ++x) {
            const auto k = static_cast<std::size_t>(x);
            if (std::isnan(least[k])) continue;
            if (least[k] != most[k]) painter.drawLine(QPointF(x, least[k]), QPointF(x, most[k]));
            if (before.x() >= 0) painter.drawLine(before, QPointF(x, lastIn[k]));
            else painter.drawPoint(QPointF(x, lastIn[k]));
            before = QPointF(x, lastIn[k]);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // The step shown.
    const int x = xOf(position);
    painter.setPen(QPen(palette().text().color(), 1));
    painter.drawLine(x, 1, x, height() - 2);
    painter.fillRect(QRect(x - 2, 1, 5, 3), palette().text());
}

void TimelineStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    emit stepChosen(stepAt(qRound(event->position().x())));
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no button of its own; buttons() tells which ones are held down.
    if (!(event->buttons() & Qt::LeftButton) || !isEnabled()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    emit stepChosen(stepAt(qRound(event->position().x())));
}
