// Commands a desktop program is expected to have: picture export and the
// built-in manual.
#include <QTextBrowser>

#include "ui/file_dialog_start.h"
#include "ui/help_window.h"
#include "ui/main_form.h"
#include "ui/picture_export.h"

void TMainForm::ExportPictureClick() {
    Guard([this] {
        const QString chosen = dialogs.savePictureName(this, PictureDialogStart(state.CurrentFileName));
        if (chosen.isEmpty()) return;
        // The picture as the drawing area shows it now, structure or figure.
        SavePicture(picture.image, PictureFileName(chosen));
    });
}

void TMainForm::EngHelpClick() {
    Guard([this] {
        if (!helpWindow) helpWindow = new HelpWindow(this);
        helpWindow->show();
        helpWindow->raise();
        helpWindow->activateWindow();
    });
}
