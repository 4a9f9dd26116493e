#pragma once
#include <QList>
#include <QString>

#include "ui/dialog_provider.h"

// Passes every dialog on to another provider, except error reports made
// while it holds them: those wait for Release(). The start-up reports this
// way, so its failures show over the main window once that shows, not alone
// on an empty screen before it.
class HeldReports : public ForwardingDialogs {
public:
    explicit HeldReports(DialogProvider& inner) : ForwardingDialogs(inner) {}

    void Hold() { holding = true; }
    // Later reports go on at once; those held so far wait for Release.
    void StopHolding() { holding = false; }
    // Shows the held reports over `parent`, oldest first.
    void Release(QWidget* parent);

    void reportError(QWidget* parent, const QString& message, const QString& detail) override;

private:
    struct Report {
        QString message;
        QString detail;
    };
    bool holding = false;
    QList<Report> held;
};
