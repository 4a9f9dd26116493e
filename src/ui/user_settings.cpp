#include "ui/user_settings.h"

#include <QSettings>

std::unique_ptr<QSettings> UserSettings() {
    // Named here rather than by the application's names, which a test
    // program or the command line's pictures set otherwise.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("orbelin"),
                                       QStringLiteral("orbelin"));
}
