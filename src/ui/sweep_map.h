#pragma once
// The map of a sweep in the Sweep window: a cell per run over two of its
// parameters, coloured by the run's outcome or by one measured value, with
// the marks, the legend, the colour bar and the title the Python package's
// plot_map draws, and a cell cursor.

#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/sweep_folder.h"

class SweepMap : public QWidget {
    Q_OBJECT
public:
    explicit SweepMap(QWidget* parent);

    // What the map shows: `value` (see Values), the parameters across (x)
    // and up (y), by their place in the grid (-1: none), and the value
    // chosen of each other parameter. Keeps the cursor on the same run
    // where it can.
    void Show(const SweepFolderContents* sweep, const QString& value, int x, int y,
              const std::vector<long long>& fixed);
    // What a map of this sweep can show, the first the default: its
    // outcome and its indicators, or its faults and steps when it
    // measured none.
    static QStringList Values(const SweepFolderContents& sweep);

    // The cursor's cell: its place across and up, and its run's number.
    int cursorX() const { return cursorAcross; }
    int cursorY() const { return cursorUp; }
    long long cursorRun() const;
    void MoveCursor(int across, int up);
    int columns() const { return static_cast<int>(xOrder.size()); }
    int lines() const { return static_cast<int>(yOrder.size()); }
    // The cell's rectangle on the widget.
    QRect cellRect(int across, int up) const;
    // The title plot_map gives this map.
    QString title() const { return titleText; }
    // What the map says of run n: its outcome or value; empty for none.
    QString Kind(long long n) const;

signals:
    void cursorMoved();
    void runAsked(long long n);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cell {
        int across, up;
        long long n;
    };
    struct Mark {
        QString kind, text;
        QColor face;
        Qt::BrushStyle hatch;
        QColor hatchColour;
    };
    void Build();
    void Layout();
    // Where the legend's items go, in lines under the title from `left` to
    // `right`: one rectangle per mark (empty for a mark with no cell).
    std::vector<QRect> LegendPlaces(int left, int right, int& lines) const;
    // The mark of a run, or none (a value of the scale): index into `marks`.
    int MarkOf(const SweepRow& row) const;
    double NumberOf(const SweepRow& row) const;
    QColor ScaleColour(double value) const;
    bool CellAt(const QPoint& point, int& across, int& up) const;
    std::vector<long long> ChoicesAt(int across, int up) const;
    QStringList AxisLabels(int parameter, const std::vector<int>& order) const;

    const SweepFolderContents* sweep = nullptr;
    QString value;
    int xParameter = -1, yParameter = -1;
    std::vector<long long> fixed;
    std::vector<int> xOrder, yOrder; // value indices in axis order
    std::vector<Cell> cells;         // the rows of this map
    std::vector<Mark> marks;
    std::vector<int> markCounts;
    bool scale = false; // an indicator's map, with a colour bar
    const std::array<QRgb, 256>* colours = nullptr;
    double low = 0, high = 1;
    bool below = false, above = false; // values beyond the bar's ends
    QString titleText;
    QString scaleLabel;
    int cursorAcross = 0, cursorUp = 0;
    QRect mapArea;
};
