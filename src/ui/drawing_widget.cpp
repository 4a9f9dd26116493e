#include "ui/drawing_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "view/canvas.h"

DrawingWidget::DrawingWidget(const Canvas& canvas, QWidget* parent) : QWidget(parent), canvas(canvas) {
    // The picture covers every pixel it has; nothing behind it needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void DrawingWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // One image pixel per device pixel, whatever the screen's scaling.
    const QRect area = event->rect();
    painter.fillRect(area, Qt::black);
    if (!canvas.image.isNull()) painter.drawImage(area.topLeft(), canvas.image, area);
}

void DrawingWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = mapToParent(event->position().toPoint());
    emit mousePressed(event->button(), p.x(), p.y());
}

void DrawingWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = mapToParent(event->position().toPoint());
    emit mouseReleased(event->button(), p.x(), p.y());
}
