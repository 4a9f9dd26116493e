// The File menu's document commands and the two Show Images commands.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "figures/figures.h"
#include "storage/file_stamp.h"
#include "storage/start_file.h"
#include "storage/structure_file.h"
#include "ui/file_dialog_start.h"
#include "ui/help_commands.h"
#include "ui/locale_numbers.h"
#include "ui/main_form.h"
#include "view/rendering.h"

// After New or Open: the count starts again and the window shows the
// structure in memory, its listing and its constants.
void TMainForm::ShowFreshStructure() {
    state.StepCount = 0;
    ForgetRun();
    ShowStepCount(0);
    DrawStructure(state, view, picture);
    PictureChanged();
    FillListing();
    ShowParameterFields();
}

void TMainForm::New1Click() {
    Guard([this] {
        if (!editor) return;
        // The editor starts from the dt the field shows.
        TakeEditDT();
        if (!LeaveCommentary()) return;
        const std::string previousName = state.CurrentFileName;
        // The editor works on the structure in memory; its OK has saved it.
        const bool saved = dialogs.runModal(*editor);
        // However it closed, its Submit and Save As may have changed the
        // model: the fields and the listing show what it now holds, so no
        // later Save or leave of EditDT puts an old value back.
        ShowParameterFields();
        FillListing();
        if (!saved) {
            if (!state.FigureMode) {
                DrawStructure(state, view, picture);
                PictureChanged();
            }
            return;
        }
        state.FigureMode = false;
        Go->setEnabled(true);
        ShowFileName(state.CurrentFileName);
        ShowFreshStructure();
        if (state.CurrentFileName != previousName) ShowCommentary();
    });
}

void TMainForm::Open1Click() {
    QString chosen;
    Guard([&] {
        if (LeaveDocument()) chosen = dialogs.openFileName(this, StructureDialogStart(state.CurrentFileName));
    });
    if (!chosen.isEmpty()) OpenChosen(ChosenFileBytes(chosen));
}

void TMainForm::OpenStructure(const QString& fileName) { OpenStructure(ChosenFileBytes(fileName)); }

void TMainForm::OpenStructure(const std::string& fileName) {
    bool mayOpen = false;
    Guard([&] { mayOpen = LeaveDocument(); });
    if (mayOpen) OpenChosen(fileName);
}

void TMainForm::OpenChosen(const std::string& chosenName) {
    Guard([&] {
        // Nothing the user sees changes before the chosen file is loaded:
        // until then Save must still go to the file the structure in memory
        // came from, and a figure stays on screen. No fall-back here: a file
        // that cannot be opened is reported with the system's reason.
        ReadStructureFileOrFail(state, chosenName);
        const std::string previousName = state.CurrentFileName;
        const std::string previousStartContent = state.StartFileContent;
        state.CurrentFileName = chosenName;
        try {
            WriteStartFile(state);
        } catch (...) {
            state.CurrentFileName = previousName;
            state.StartFileContent = previousStartContent;
            throw;
        }
        state.FigureMode = false;
        Go->setEnabled(true);
        ShowFileName(state.CurrentFileName);
        LoadStructureRecord(state);
        state.CurrentFileStamp = state.StructureRecordSource;
        ShowFreshStructure();
        ShowCommentary();
    });
}

void TMainForm::Save1Click() {
    Guard([this] {
        if (state.FigureMode) return;
        if (AwayFromPresent()) {
            SayWhySaveWaits();
            return;
        }
        TakeEditDT();
        SaveStructureNow();
    });
}

bool TMainForm::SaveStructureNow() {
    // Only the file the structure came from or was saved to, as it was
    // then, is replaced without a question: a file that failed to load, or
    // that something else has created, replaced or changed since, takes a
    // name chosen for the purpose.
    if (!CurrentFileUnchanged(state)) return SaveUnderNewName();
    SaveCurrentFile(state);
    return true;
}

void TMainForm::Saveas1Click() {
    Guard([this] {
        if (state.FigureMode) return;
        if (AwayFromPresent()) {
            SaveShownStepAs();
            return;
        }
        TakeEditDT();
        SaveUnderNewName();
    });
}

bool TMainForm::SaveUnderNewName() {
    const QString chosen = dialogs.saveFileName(this, StructureDialogStart(state.CurrentFileName));
    if (chosen.isEmpty()) return false;
    state.CurrentFileName = FileNameBytes(chosen);
    FName->setText(chosen);
    SaveCurrentFile(state);
    WriteStartFile(state);
    return true;
}

void TMainForm::Exit1Click() { close(); }

void TMainForm::Spiral1Click() {
    Guard([this] {
        state.FigureMode = true;
        BuildFigure(state);
        Go->setEnabled(false);
        DrawFigure(state, view, picture);
        PictureChanged();
    });
}

void TMainForm::Daons1Click() {
    Guard([this] {
        if (!LeaveDocument()) return;
        state.FigureMode = false;
        Go->setEnabled(true);
        if (!ReadStartLine(state)) {
            dialogs.inform(this, QStringLiteral("The start File not found."));
            return;
        }
        if (state.StartFileContent.empty()) {
            BuildFigure(state);
            state.CurrentFileName = "This is a stabil structur of taons";
            state.CurrentFileStamp = NothingLoadedFrom(state.CurrentFileName);
            FillListing();
            ShowFileName(state.CurrentFileName);
            ShowCommentary();
            DrawStructure(state, view, picture);
            PictureChanged();
            return;
        }
        state.CurrentFileName = state.StartFileContent;
        ShowFileName(state.CurrentFileName);
        // The box shows this file's commentary, also when the structure
        // fails to load, so nothing is saved over it unseen.
        bool loaded = false;
        try {
            loaded = LoadCurrentFile(state);
        } catch (...) {
            Guard([this] { ShowCommentary(); });
            throw;
        }
        ShowCommentary();
        if (!loaded) {
            // Falls back to the easy square silently; the picture waits for
            // the next redraw.
            BuildFigure(state);
            return;
        }
        DrawStructure(state, view, picture);
        PictureChanged();
        FillListing();
    });
}

void TMainForm::About1Click() {
    Guard([this] {
        if (aboutBox) dialogs.runModal(*aboutBox);
    });
}

void TMainForm::ShowHelp(const QString& fileName) {
    Guard([&] { ShowHelpContents(fileName, urlOpener); });
}
