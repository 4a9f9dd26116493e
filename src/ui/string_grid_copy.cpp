// Copying from the grid and the tooltips of cells too narrow for their text.
#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include "ui/string_grid.h"

QString StringGrid::selectedText() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) return {};
    // The bounds start inside out, so the first range replaces all four.
    int top = rowCount(), bottom = -1, left = columnCount(), right = -1;
    for (const QTableWidgetSelectionRange& r : ranges) {
        top = std::min(top, r.topRow());
        bottom = std::max(bottom, r.bottomRow());
        left = std::min(left, r.leftColumn());
        right = std::max(right, r.rightColumn());
    }
    // Cells inside the bounding rectangle that are not selected stay empty,
    // so every line has the same number of columns.
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int c = left; c <= right; ++c) {
            const QTableWidgetItem* it = item(r, c);
            // text() gives a number in full, so a copy keeps the digits that a narrow column cuts
            // off on screen.
            cells << (it && it->isSelected() ? it->text() : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString StringGrid::cellToolTip(int column, int row) const {
    if (column < 1 || row < 1 || column > columnCount() || row > rowCount()) return {};
    const QTableWidgetItem* it = item(row - 1, column - 1);
    if (!it) return {};
    const QString text = it->text();
    // Any difference from the painted text means something was cut, so no separate width test is
    // needed.
    return shownText(column, row) != text ? text : QString();
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        // With nothing selected the clipboard keeps its content, yet the key still counts as
        // handled, so the base view does not copy the current cell instead.
        if (!text.isEmpty()) QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool StringGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // The index counts body cells from 0, so base cell (0, 0) is asked for as (1, 1).
        const QString tip = index.isValid() ? cellToolTip(index.column() + 1, index.row() + 1) : QString();
        // An empty tip also takes down one still showing for a neighbouring cell. The rectangle
        // passed with a tip makes it vanish once the mouse leaves that cell.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        return true;
    }
    return QTableWidget::viewportEvent(event);
}
