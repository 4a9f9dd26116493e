/*
 * Builds a table whose own coordinates count the heading row and column while the base table's do
 * not, so body cell (column, row) is item (row - 1, column - 1). Numbers enter through
 * setCellValue as raw values and become text when a cell is painted or read; setCell puts plain
 * text in their place. Painting and the public shownText share one shortening routine in the
 * delegate, so both give the same text. The corner is a label laid over the table, placed again
 * whenever the grid or its headings change size.
 */
#include "ui/string_grid.h"

#include <cstring>

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStyledItemDelegate>

#include "storage/number_format.h"
#include "ui/number_elision.h"

namespace {

// A body cell holding either a text or a number whose text is made on demand.
class GridCell : public QTableWidgetItem {
public:
    // Formats on the first request and keeps the text until the next setValue, which is why the
    // cached members are mutable. Other roles, such as alignment, come from the base item even
    // while a number is held.
    QVariant data(int role) const override {
        if (holdsValue && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            if (stale) {
                valueText = QString::fromStdString(FormatReal(value, separator));
                stale = false;
            }
            return valueText;
        }
        return QTableWidgetItem::data(role);
    }
    // True when the cell now shows something else.
    bool setValue(Real newValue, char newSeparator) {
        // Comparing bytes rather than values lets an identical NaN count as unchanged, while 0 and
        // -0, which compare equal but are written differently, count as a change.
        if (holdsValue && newSeparator == separator && std::memcmp(&newValue, &value, RealImageSize) == 0)
            return false;
        holdsValue = true;
        // Only marks the text as out of date: ten new values between two paints cost one
        // formatting.
        stale = true;
        value = newValue;
        separator = newSeparator;
        return true;
    }
    // True when the cell showed a number until now.
    bool dropValue() {
        // The base item's own text was hidden, not erased, while the number was held, and data()
        // returns it again from here on.
        const bool held = holdsValue;
        holdsValue = false;
        return held;
    }

private:
    bool holdsValue = false;
    mutable bool stale = false;
    Real value = 0;
    char separator = '.';
    mutable QString valueText;
};

// Draws a cell's text as ElideNumber shortens it, in the room the style
// leaves for the text, so a cut number still reads as its size.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the caller's option as a side effect, so paint can compare the full option.text with
    // the shortened result.
    QString shownText(QStyleOptionViewItem& option, const QModelIndex& index) const {
        initStyleOption(&option, index);
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // The margin is taken off both sides: with a style margin of 2, margin is 3 and a text
        // rectangle of 80 pixels leaves 74.
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).width() - 2 * margin;
        return ElideNumber(option.text, option.fontMetrics, room);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const override {
        QStyleOptionViewItem option = given;
        const QString shown = shownText(option, index);
        if (shown != option.text) {
            option.text = shown;
            option.textElideMode = Qt::ElideNone; // already as short as it gets
        }
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
    }
};

} // namespace

// The counts include the headings, so StringGrid(5, 10) makes a base table of 4 columns and 9
// rows.
StringGrid::StringGrid(int columnCount, int rowCount, QWidget* parent)
    : QTableWidget(rowCount - 1, columnCount - 1, parent), corner(new QLabel(this)) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 1; c < columnCount; ++c) setHorizontalHeaderItem(c - 1, new QTableWidgetItem(QString()));
    for (int r = 1; r < rowCount; ++r) setVerticalHeaderItem(r - 1, new QTableWidgetItem(QString()));
    // Every body item has to be a GridCell, since setCell and setCellValue cast to it without
    // checking; setCellValue also relies on the item being there.
    for (int r = 1; r < rowCount; ++r)
        for (int c = 1; c < columnCount; ++c) setItem(r - 1, c - 1, new GridCell);
    // The public shownText casts the item delegate back to CellDelegate, so another delegate must
    // not be set without changing it.
    setItemDelegate(new CellDelegate(this));
    corner->setIndent(3);
    corner->setAutoFillBackground(true);
    // Mouse events on the label go to the label, not the grid, so the double click is picked up
    // through a filter.
    corner->installEventFilter(this);
    placeCorner();
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner && event->type() == QEvent::MouseButtonDblClick) emit cornerDoubleClicked();
    return QTableWidget::eventFilter(watched, event);
}

QString StringGrid::cell(int column, int row) const {
    // columnCount() leaves out the heading column, so with 4 body columns the valid range is 0 to
    // 4 and the test is > rather than >=.
    if (column < 0 || row < 0 || column > columnCount() || row > rowCount()) return {};
    const QTableWidgetItem* item = nullptr;
    if (row == 0 && column == 0) return corner->text();
    if (row == 0)
        item = horizontalHeaderItem(column - 1);
    else if (column == 0)
        item = verticalHeaderItem(row - 1);
    else
        item = this->item(row - 1, column - 1);
    return item ? item->text() : QString();
}

void StringGrid::setCell(int column, int row, const QString& text) {
    if (column < 0 || row < 0 || column > columnCount() || row > rowCount()) return;
    if (row == 0 && column == 0) {
        corner->setText(text);
        return;
    }
    QTableWidgetItem* item = row == 0      ? horizontalHeaderItem(column - 1)
                             : column == 0 ? verticalHeaderItem(row - 1)
                                           : this->item(row - 1, column - 1);
    if (!item) return;
    // The position is tested first because heading items are plain QTableWidgetItems, for which
    // the cast would be wrong.
    if (row > 0 && column > 0 && static_cast<GridCell*>(item)->dropValue()) {
        // The stored text may equal the new one while the shown number did not.
        item->setText(text);
        // Setting an equal text signals no change, so the repaint has to be asked for here.
        viewport()->update();
    } else if (item->text() != text) {
        item->setText(text);
    }
}

void StringGrid::setCellValue(int column, int row, Real value, char decimalSeparator) {
    if (column < 1 || row < 1 || column > columnCount() || row > rowCount()) return;
    // The value bypasses the item's setData, so the view hears of no change and must be told to
    // repaint; an unchanged number costs nothing.
    if (static_cast<GridCell*>(item(row - 1, column - 1))->setValue(value, decimalSeparator))
        viewport()->update();
}

void StringGrid::setDefaultColumnWidth(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
    for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, width);
    verticalHeader()->setFixedWidth(width);
    placeCorner();
}

void StringGrid::setBodyFillsWidth(bool fill) {
    horizontalHeader()->setSectionResizeMode(fill ? QHeaderView::Stretch : QHeaderView::Fixed);
}

void StringGrid::setDefaultRowHeight(int height) {
    // Lowered first, as the header's minimum could otherwise keep rows taller than the height
    // asked for.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
    placeCorner();
}

QString StringGrid::shownText(int column, int row) const {
    if (column < 1 || row < 1 || column > columnCount() || row > rowCount()) return {};
    const QModelIndex index = model()->index(row - 1, column - 1);
    QStyleOptionViewItem option;
    // Sets up font, style and cell rectangle as the view does for painting, so the room measured
    // is the room painted in.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return static_cast<const CellDelegate*>(itemDelegate())->shownText(option, index);
}

int StringGrid::selectedRow() const {
    // Goes by the current cell: base row 4 gives 5, and -1, no current cell, gives 1.
    const int r = currentRow();
    return r < 0 ? 1 : r + 1;
}

void StringGrid::selectRow(int row) {
    if (row < 1 || row > rowCount()) return;
    // Keeps the current column, so choosing a row does not move sideways.
    setCurrentCell(row - 1, currentColumn() < 0 ? 0 : currentColumn());
}

void StringGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    placeCorner();
}

void StringGrid::placeCorner() {
    // The label is a child of the grid, not of its viewport, so it has to start inside the frame.
    const int f = frameWidth();
    corner->setGeometry(f, f, verticalHeader()->width(), horizontalHeader()->height());
    corner->raise();
}
