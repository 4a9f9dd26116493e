// The Help menu: the program's own manual, the help files shown by the
// desktop's viewer, and the About box.
#include <QDialog>

#include "ui/help_commands.h"
#include "ui/help_window.h"
#include "ui/main_form.h"

void TMainForm::EngHelpClick() {
    Guard([this] {
        if (!helpWindow) helpWindow = new HelpWindow(this);
        helpWindow->show();
        helpWindow->raise();
        helpWindow->activateWindow();
    });
}

void TMainForm::RusHelpClick() { ShowHelp(QStringLiteral("HlpArtRu.hlp")); }

void TMainForm::PolHelpClick() { ShowHelp(QStringLiteral("HlpArtPl.hlp")); }

void TMainForm::About1Click() {
    Guard([this] {
        if (aboutBox) dialogs.runModal(*aboutBox);
    });
}

void TMainForm::ShowHelp(const QString& fileName) {
    Guard([&] { ShowHelpContents(fileName, urlOpener); });
}
