// Orbelin: the program entry. The command line may name one structure file,
// which is opened once the window is up.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "model/global.h"
#include "ui/about_box.h"
#include "ui/command_line.h"
#include "ui/dialog_provider.h"
#include "ui/display_check.h"
#include "ui/edit_dlg.h"
#include "ui/main_form.h"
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
    mainForm.show();
    if (command.fileArgument > 0) {
        // Kept whole, as the file dialog gives it, so the start file still
        // finds it from another working folder; and as the name's bytes, so
        // an old name that is not valid UTF-8 still names its file.
        std::error_code error;
        const std::filesystem::path given(argv[command.fileArgument]);
        const std::filesystem::path absolute = std::filesystem::absolute(given, error);
        const std::string file = (error ? given : absolute).lexically_normal().string();
        // A run file opens into the timeline.
        const bool run = file.size() > 5 && file.compare(file.size() - 5, 5, ".orbr") == 0;
        QTimer::singleShot(0, &mainForm, [&mainForm, file, run] {
            if (run)
                mainForm.OpenRun(file);
            else
                mainForm.OpenStructure(file);
        });
    }
    return application.exec();
}
