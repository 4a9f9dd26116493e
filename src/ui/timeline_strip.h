#pragma once
// The strip under the timeline's slider: how the run went, one curve for
// each measure of its kept steps (spread, closest approach, kinetic
// energy), each scaled to its own range, with the step shown marked. A
// click or a drag on it chooses the step under the pointer.

#include <array>
#include <vector>

#include <QWidget>

#include "run/run_glance.h"

class TimelineStrip : public QWidget {
    Q_OBJECT
public:
    enum Curve { Spread, Closest, Energy };
    static constexpr int CurveCount = 3;
    static QColor colour(Curve c);

    explicit TimelineStrip(QWidget* parent);

    void setPoints(const std::vector<GlancePoint>& points);
    void setRange(long long first, long long last);
    void setPosition(long long step);
    void setShown(Curve c, bool shown);
    bool shown(Curve c) const { return show[c]; }
    // Space left and right, so that steps line up with the slider's handle.
    void setMargin(int pixels);

    // The step under x, and the x of a step, in the strip's coordinates.
    long long stepAt(int x) const;
    int xOf(long long step) const;
    // The points shown, one per kept step.
    long long pointCount() const { return static_cast<long long>(points.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void stepChosen(long long step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Point {
        long long step;
        std::array<double, CurveCount> value;
    };
    std::vector<Point> points;
    long long first = 0, last = 0, position = 0;
    int margin = 0;
    std::array<bool, CurveCount> show{true, true, true};
};
