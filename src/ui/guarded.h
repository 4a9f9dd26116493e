#pragma once
#include <exception>
#include <utility>

#include <QString>

#include "model/errors.h"
#include "ui/dialog_provider.h"
#include "ui/error_detail.h"

// Runs one event handler so that no exception leaves it: a failure ends the
// handler at the failing step and goes to the one error report, which names
// the file of a failed file operation below the message.
template <typename Handler>
void RunGuarded(DialogProvider& dialogs, QWidget* parent, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const IoError& e) {
        try {
            dialogs.reportError(parent, QString::fromUtf8(e.what()), FileErrorDetail(e));
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            dialogs.reportError(parent, QString::fromUtf8(e.what()), QString());
        } catch (...) {
        }
    } catch (...) {
        try {
            dialogs.reportError(parent, QStringLiteral("Unknown error"), QString());
        } catch (...) {
        }
    }
}
