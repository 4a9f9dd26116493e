#pragma once
#include <QTableWidget>

#include "model/real.h"

class QLabel;

// A grid of text cells addressed as cell(column, row) with a fixed first row
// and a fixed first column that stay in place while the cells scroll. Row 0
// holds the column headings, column 0 the row headings, (0, 0) the corner.
// Cells are not editable; a rectangle of body cells can be selected and
// copied (Ctrl+C) as tab-separated text.
class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    // Counts include the fixed row and column.
    StringGrid(int columnCount, int rowCount, QWidget* parent = nullptr);

    QString cell(int column, int row) const; // "" outside the grid
    void setCell(int column, int row, const QString& text);
    // A body cell showing a number: the value is kept and written out in the
    // program's number format only when its text is painted or read, so a
    // listing refreshed after every step formats just the rows in view.
    void setCellValue(int column, int row, Real value, char decimalSeparator);

    // Width of every column, the fixed one included (only the fixed one while
    // the body fills the width), and height of every row.
    void setDefaultColumnWidth(int width);
    // The body columns share whatever width the fixed column leaves, so a
    // number shows as many of its digits as the grid has room for.
    void setBodyFillsWidth(bool fill);
    void setDefaultRowHeight(int height);

    // The selected row, 1.. rowCount - 1 (row 1 when nothing is selected).
    int selectedRow() const;
    void selectRow(int row);

    // The selected body cells as shown, one line a row and a tab between
    // columns; empty when nothing is selected.
    QString selectedText() const;
    // The text a body cell shows at its column's width: a number too wide
    // keeps its sign and exponent and loses digits at the end of the mantissa.
    QString shownText(int column, int row) const;
    // The whole text of a body cell too narrow to show it, for its tooltip;
    // empty when the text fits.
    QString cellToolTip(int column, int row) const;

signals:
    // A double click on the corner cell, which no header or cell covers.
    void cornerDoubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCorner();
    QLabel* corner;
};
