/*
 * Queues error reports while holding is on and replays them later through the inner provider.
 */
#include "ui/held_reports.h"

#include <utility>

void HeldReports::Release(QWidget* parent) {
    // The list is emptied before the first report shows, so reports held meanwhile cannot disturb
    // the loop.
    const QList<Report> reports = std::exchange(held, {});
    for (const Report& report : reports) inner.reportError(parent, report.message, report.detail);
}

void HeldReports::reportError(QWidget* parent, const QString& message, const QString& detail) {
    if (holding)
        held.append({message, detail});
    else
        inner.reportError(parent, message, detail);
}
