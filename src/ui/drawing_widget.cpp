#include "ui/drawing_widget.h"

#include <algorithm>
#include <cstring>

#include <QMouseEvent>
#include <QPainter>

#include "view/canvas.h"

DrawingWidget::DrawingWidget(const Canvas& canvas, QWidget* parent) : QWidget(parent), canvas(canvas) {
    // The picture covers every pixel it has; nothing behind it needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void DrawingWidget::pictureChanged() {
    const QImage& image = canvas.image;
    if (shown.size() != image.size() || shown.format() != image.format() || image.depth() != 32) {
        shown = image.copy();
        update();
        return;
    }
    // A run redraws after every step, yet only the markers move: painting
    // just the changed rectangle keeps the steps cheap.
    int top = -1, bottom = -1, left = image.width(), right = -1;
    const auto bytes = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        const auto* now = reinterpret_cast<const quint32*>(image.constScanLine(y));
        auto* before = reinterpret_cast<quint32*>(shown.scanLine(y));
        if (std::memcmp(now, before, bytes) == 0) continue;
        int first = 0, last = image.width() - 1;
        while (now[first] == before[first]) ++first;
        while (now[last] == before[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
        std::memcpy(before, now, bytes);
    }
    if (top >= 0) update(QRect(left, top, right - left + 1, bottom - top + 1));
}

void DrawingWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // One image pixel per device pixel, whatever the screen's scaling; black
    // where the widget reaches past the picture.
    const QRect area = event->rect();
    const QRect pictured = area & canvas.image.rect();
    if (pictured != area) painter.fillRect(area, Qt::black);
    if (!pictured.isEmpty()) painter.drawImage(pictured.topLeft(), canvas.image, pictured);
}

void DrawingWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = mapToParent(event->position().toPoint());
    emit mousePressed(event->button(), p.x(), p.y());
}

void DrawingWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = mapToParent(event->position().toPoint());
    emit mouseReleased(event->button(), p.x(), p.y());
}

const QImage& DrawingWidget::picture() const { return canvas.image; }
