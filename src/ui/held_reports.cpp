#include "ui/held_reports.h"

#include <utility>

void HeldReports::Release(QWidget* parent) {
    const QList<Report> reports = std::exchange(held, {});
    for (const Report& report : reports) inner.reportError(parent, report.message, report.detail);
}

QString HeldReports::openFileName(QWidget* parent, const QString& start) { return inner.openFileName(parent, start); }

QString HeldReports::saveFileName(QWidget* parent, const QString& start) { return inner.saveFileName(parent, start); }

QString HeldReports::savePictureName(QWidget* parent, const QString& start) {
    return inner.savePictureName(parent, start);
}

bool HeldReports::confirm(QWidget* parent, const QString& text) { return inner.confirm(parent, text); }

DialogProvider::Answer HeldReports::ask(QWidget* parent, const QString& text) { return inner.ask(parent, text); }

void HeldReports::inform(QWidget* parent, const QString& text) { inner.inform(parent, text); }

void HeldReports::reportError(QWidget* parent, const QString& message, const QString& detail) {
    if (holding)
        held.append({message, detail});
    else
        inner.reportError(parent, message, detail);
}

bool HeldReports::runModal(QDialog& dialog) { return inner.runModal(dialog); }
