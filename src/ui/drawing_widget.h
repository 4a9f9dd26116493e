#pragma once
#include <QImage>
#include <QWidget>

struct Canvas;

// The drawing area of the main window. It only shows the retained picture;
// the drawing routines paint into the picture and ask for an update. Mouse
// presses and releases are passed on in the window's client coordinates.
class DrawingWidget : public QWidget {
    Q_OBJECT
public:
    DrawingWidget(const Canvas& canvas, QWidget* parent);

    // The picture was drawn anew: repaint the part of it that changed.
    void pictureChanged();
    // The picture as drawn, all of it.
    const QImage& picture() const;

signals:
    void mousePressed(Qt::MouseButton button, int x, int y);
    void mouseReleased(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const Canvas& canvas;
    QImage shown; // the picture as last asked to be painted

};
