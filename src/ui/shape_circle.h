#pragma once
#include <QColor>
#include <QWidget>

// A filled circle with a black outline, as large as fits the control and
// centred in it: the run indicators.
class ShapeCircle : public QWidget {
    Q_OBJECT
public:
    ShapeCircle(const QColor& brush, QWidget* parent);
    QColor brushColor() const { return brush; }
    void setBrushColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brush;
};
