#include "ui/numeric_key_filter.h"

#include <QKeyEvent>
#include <QKeySequence>

bool NumericKeyFilter(QChar key) {
    const char16_t c = key.unicode();
    return (c >= u'0' && c <= u'9') || c == 8 || c == u',' || c == u'-' || c == u'.' || c == u'e' ||
           c == u'E' || c == u'+';
}

bool NumericFieldTakesKey(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return true;
    default:
        break;
    }
    // Their control characters would be refused below; redo is not among them.
    for (const QKeySequence::StandardKey editing :
         {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo})
        if (event.matches(editing)) return true;
    // Arrows, Home, End and the like type nothing.
    const QString text = event.text();
    for (QChar c : text)
        if (!NumericKeyFilter(c)) return false;
    return true;
}
