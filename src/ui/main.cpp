// Orbelin: the program entry. The command line may name one structure file,
// which is opened once the window is up, or ask for a picture or a movie,
// made without a window.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "model/global.h"
#include "ui/about_box.h"
#include "ui/command_line.h"
#include "ui/dialog_provider.h"
#include "ui/display_check.h"
#include "ui/edit_dlg.h"
#include "ui/main_form.h"
#include "ui/offscreen_export.h"
#include "ui/program_resources.h"
#include "view/view_state.h"

int main(int argc, char* argv[]) {
    // Read before the application starts, so --help, --version and a wrong
    // command line answer without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = ParseCommandLine(arguments, ProgramVersion());
    if (command.exit) {
        if (!command.output.isEmpty()) std::fputs(command.output.toLocal8Bit().constData(), stdout);
        if (!command.error.isEmpty()) std::fprintf(stderr, "%s\n", command.error.toLocal8Bit().constData());
        return command.exitCode;
    }

    if (command.exportRequest.kind != ExportRequest::Kind::None) {
        // Pictures and movies need no display: the same renderer draws into
        // memory on the offscreen platform, whatever DISPLAY says.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The command's own one-line errors are all it writes: Qt's notes
        // about the session it runs in (no runtime folder, say) are not for
        // its user.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "orbelin: %s\n", message.toLocal8Bit().constData());
        });
        QGuiApplication application(argc, argv);
        return RunExport(command.exportRequest);
    }

    if (const QString missing = MissingDisplayLine(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", missing.toLocal8Bit().constData());
        return 1;
    }
    // A display that is set but cannot be reached ends in one line as well.
    std::optional<DisplayFailureGuard> displayGuard(std::in_place);
    QApplication application(argc, argv);
    displayGuard.reset();
    QApplication::setApplicationName(QStringLiteral("Orbelin"));
    QApplication::setApplicationVersion(ProgramVersion());
    QApplication::setDesktopFileName(QStringLiteral("io.github.orbelin.Orbelin"));
    QApplication::setWindowIcon(ProgramIcon());

    StructureState state;
    ViewState view;
    DesktopDialogs dialogs;

    TMainForm mainForm(state, view, dialogs);
    TEditDlg editor(state, dialogs, &mainForm);
    mainForm.setEditor(&editor);
    TAboutBox aboutBox(&mainForm);
    mainForm.setAboutBox(&aboutBox);

    // The window opens in the middle of the screen.
    if (const QScreen* screen = mainForm.screen())
        mainForm.move(screen->availableGeometry().center() - mainForm.rect().center());
    if (command.fileArgument > 0) {
        // Kept whole, as the file dialog gives it, so the start file still
        // finds it from another working folder; and as the name's bytes, so
        // an old name that is not valid UTF-8 still names its file.
        std::error_code error;
        const std::filesystem::path given(argv[command.fileArgument]);
        const std::filesystem::path absolute = std::filesystem::absolute(given, error);
        const std::string file = (error ? given : absolute).lexically_normal().string();
        mainForm.OpenWhenShown(file);
    }
    mainForm.show();
    return application.exec();
}
