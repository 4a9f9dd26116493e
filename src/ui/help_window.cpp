/*
 * Builds the manual's window entirely in the constructor: a text browser fills it, and Esc closes
 * it.
 */
#include "ui/help_window.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/program_resources.h"

// Qt::Window makes this a separate top-level window even with a parent, which still deletes it.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), text(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Orbelin Manual"));
    setWindowIcon(ProgramIcon());
    text->setObjectName(QStringLiteral("Manual"));
    // Links within the manual stay here; links out of it go to the desktop.
    text->setOpenExternalLinks(true);
    text->setSource(ManualUrl());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
    resize(760, 600);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window context lets Esc work while the browser inside has the focus.
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}
