#pragma once
#include <QWidget>

class QTextBrowser;

// The program's own manual in a window beside the main window. Links between
// its sections move within it; Esc closes it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    QTextBrowser* browser() const { return text; }

private:
    QTextBrowser* text;
};
