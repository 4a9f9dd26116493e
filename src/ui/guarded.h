#pragma once
#include <exception>
#include <utility>

#include <QString>

#include "ui/dialog_provider.h"

// Runs one event handler so that no exception leaves it: a failure ends the
// handler at the failing step and goes to the one error report.
template <typename Handler>
void RunGuarded(DialogProvider& dialogs, QWidget* parent, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        try {
            dialogs.reportError(parent, QString::fromUtf8(e.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            dialogs.reportError(parent, QStringLiteral("Unknown error"));
        } catch (...) {
        }
    }
}
