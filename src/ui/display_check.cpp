#include "ui/display_check.h"

#include <cstdio>
#include <cstdlib>

#include <QList>
#include <QStringList>

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The platforms the toolkit will try, in order ("wayland;xcb" tries both).
QStringList PlatformsTried() {
    const QString named = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    QStringList platforms;
    for (const QString& entry : named.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms << entry.section(QLatin1Char(':'), 0, 0).trimmed();
    if (platforms.isEmpty()) platforms << QStringLiteral("xcb");
    return platforms;
}

// A message and where it came from; the context's strings are literals, so
// they outlive the guard.
struct HeldMessage {
    QtMsgType type;
    const char *file, *function, *category;
    int line;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
QList<HeldMessage>* held = nullptr;

QString ReasonFrom(const QString& fatal) {
    // The toolkit's own reason is the warning before its fatal message
    // ("could not connect to display :5"); the fatal one only says that no
    // platform could be started.
    for (auto it = held->crbegin(); it != held->crend(); ++it)
        if (it->type == QtWarningMsg || it->type == QtCriticalMsg) return it->text.simplified();
    return fatal.section(QLatin1Char('\n'), 0, 0).simplified();
}

void CatchFatal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held->append({type, context.file, context.function, context.category, context.line, text});
        return;
    }
    std::fprintf(stderr, "orbelin: no display to show the window on (%s)\n",
                 ReasonFrom(text).toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

QString MissingDisplayLine() {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return {};
    for (const QString& platform : PlatformsTried())
        if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))) return {};
    return QStringLiteral("orbelin: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
}

DisplayFailureGuard::DisplayFailureGuard() {
    held = new QList<HeldMessage>;
    previousHandler = qInstallMessageHandler(CatchFatal);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : *held)
        qt_message_output(m.type, QMessageLogContext(m.file, m.line, m.function, m.category), m.text);
    delete held;
    held = nullptr;
}
