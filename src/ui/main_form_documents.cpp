// The File menu's document commands and the two Show Images commands.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "figures/figures.h"
#include "storage/start_file.h"
#include "storage/structure_file.h"
#include "ui/help_commands.h"
#include "ui/locale_numbers.h"
#include "ui/main_form.h"
#include "view/rendering.h"

// After New or Open: the count starts again and the window shows the
// structure in memory, its listing and its constants.
void TMainForm::ShowFreshStructure() {
    state.StepCount = 0;
    ShowStepCount(0);
    DrawStructure(state, view, picture);
    PictureChanged();
    FillListing();
    ShowParameterFields();
}

void TMainForm::New1Click() {
    Guard([this] {
        // The editor works on the structure in memory; only OK refreshes the window.
        if (!editor || !dialogs.runModal(*editor)) return;
        state.FigureMode = false;
        Go->setEnabled(true);
        ShowFileName(state.CurrentFileName);
        ShowFreshStructure();
    });
}

void TMainForm::Open1Click() {
    QString chosen;
    Guard([&] { chosen = dialogs.openFileName(this); });
    if (!chosen.isEmpty()) OpenStructure(chosen);
}

void TMainForm::OpenStructure(const QString& chosen) { OpenStructure(ChosenFileBytes(chosen)); }

void TMainForm::OpenStructure(const std::string& chosenName) {
    Guard([&] {
        state.FigureMode = false;
        Go->setEnabled(true);
        // The names move to the chosen file only once it is loaded: until
        // then Save must still go to the file the structure in memory came
        // from. No fall-back here: a file that cannot be opened is reported
        // with the system's reason.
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
        ShowFileName(state.CurrentFileName);
        LoadStructureRecord(state);
        state.CurrentFileLoadFailed = false;
        ShowFreshStructure();
        ShowCommentary();
    });
}

void TMainForm::Save1Click() {
    Guard([this] {
        if (state.FigureMode) return;
        // The named file failed to load and holds something else: replacing
        // it takes a name chosen for the purpose.
        if (state.CurrentFileLoadFailed) {
            SaveUnderNewName();
            return;
        }
        FillStructureRecord(state);
        WriteStructureFile(state, state.CurrentFileName);
    });
}

void TMainForm::Saveas1Click() {
    Guard([this] {
        if (state.FigureMode) return;
        SaveUnderNewName();
    });
}

void TMainForm::SaveUnderNewName() {
    const QString chosen = dialogs.saveFileName(this);
    if (chosen.isEmpty()) return;
    state.CurrentFileName = FileNameBytes(chosen);
    FName->setText(chosen);
    FillStructureRecord(state);
    WriteStructureFile(state, state.CurrentFileName);
    state.CurrentFileLoadFailed = false;
    WriteStartFile(state);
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
        state.FigureMode = false;
        Go->setEnabled(true);
        if (!ReadStartLine(state)) {
            dialogs.inform(this, QStringLiteral("The start File not found."));
            return;
        }
        if (state.StartFileContent.empty()) {
            BuildFigure(state);
            state.CurrentFileName = "This is a stabil structur of taons";
            state.CurrentFileLoadFailed = MayHoldData(state.CurrentFileName);
            FillListing();
            ShowFileName(state.CurrentFileName);
            DrawStructure(state, view, picture);
            PictureChanged();
            return;
        }
        state.CurrentFileName = state.StartFileContent;
        ShowFileName(state.CurrentFileName);
        if (!LoadCurrentFile(state)) {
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
