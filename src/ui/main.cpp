// Orbelin: the program entry. Command-line arguments are ignored.
#include <QApplication>
#include <QScreen>

#include "model/global.h"
#include "ui/about_box.h"
#include "ui/dialog_provider.h"
#include "ui/edit_dlg.h"
#include "ui/main_form.h"
#include "view/view_state.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbelin"));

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
    return application.exec();
}
