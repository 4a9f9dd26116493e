/*
 * Paints one outlined disc in the middle of a widget and repaints only when its colour changes.
 */
#include "ui/shape_circle.h"

#include <algorithm>

#include <QPainter>

ShapeCircle::ShapeCircle(const QColor& brush, QWidget* parent) : QWidget(parent), brush(brush) {}

void ShapeCircle::setBrushColor(const QColor& colour) {
    if (colour == brush) return;
    brush = colour;
    update();
}

void ShapeCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(brush);
    // A 40 by 20 control gives d = 19, drawn at (10, 0).
    const int d = std::min(width(), height()) - 1;
    painter.drawEllipse(QRect((width() - 1 - d) / 2, (height() - 1 - d) / 2, d, d));
}
