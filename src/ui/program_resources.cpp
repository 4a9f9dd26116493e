#include "ui/program_resources.h"

// The resources live in a static library: nothing would pull them into the
// program unless they are registered by name.
static void RegisterProgramResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(orbelin);
        return true;
    }();
    (void)registered;
}

QIcon ProgramIcon() {
    RegisterProgramResources();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

QUrl ManualUrl() {
    RegisterProgramResources();
    return QUrl(QStringLiteral("qrc:/manual/manual.html"));
}

QString ProgramVersion() { return QStringLiteral(ORBELIN_VERSION); }
