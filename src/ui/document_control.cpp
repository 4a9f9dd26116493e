// The File menu's document commands, the two Show Images commands and the
// name of the structure in memory.
#include "ui/document_control.h"

#include <utility>

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "figures/figures.h"
#include "storage/commentary_file.h"
#include "storage/start_file.h"
#include "storage/structure_file.h"
#include "ui/file_dialog_start.h"
#include "ui/guarded.h"
#include "ui/locale_numbers.h"
#include "ui/model_panel.h"
#include "ui/picture_export.h"
#include "ui/view_control.h"

DocumentControl::DocumentControl(StructureState& state, const Widgets& widgets, ModelPanel& panel,
                                 ViewControl& viewControl, Followers followers, DialogProvider& dialogs,
                                 QWidget& window)
    : state(state), w(widgets), panel(panel), viewControl(viewControl), followers(std::move(followers)),
      dialogs(dialogs), window(window) {}

void DocumentControl::Start() {
    Guard([this] {
        StartupOutcome outcome;
        try {
            outcome = StartupLoad(state);
        } catch (...) {
            // The start file named a structure that could not be read.
            if (!state.FigureMode) {
                followers.runnable(true);
                ShowFileName(state.CurrentFileName);
                Guard([this] { ShowCommentary(); });
            }
            throw;
        }
        switch (outcome) {
        case StartupOutcome::NoStartFile:
        case StartupOutcome::NoStructureName:
            BuildFigure(state);
            state.CurrentFileName = SpiralTitle;
            // What was written about the spiral before shows again, and is
            // what a save of the box replaces.
            ShowCommentary();
            break;
        case StartupOutcome::StructureUnreadable:
            followers.runnable(true);
            BuildFigure(state);
            w.FName->setText(QStringLiteral("The easy square"));
            // A commentary left beside a missing or unreadable file is
            // shown, so nothing is saved over it unseen.
            ShowCommentary();
            break;
        case StartupOutcome::StructureLoaded:
            followers.runnable(true);
            ShowFileName(state.CurrentFileName);
            ShowCommentary();
            break;
        }
    });
    // Also after a failed load: the listing and the fields show what the
    // model holds, not the layout's start texts.
    Guard([this] {
        panel.FillListing();
        panel.ShowParameterFields();
    });
}

void DocumentControl::ShowFileName(const std::string& name) {
    w.FName->setText(FileNameFromBytes(name));
    followers.changed();
}

// After New or Open: the count starts again and the window shows the
// structure in memory, its listing and its constants.
void DocumentControl::ShowFreshStructure() {
    state.StepCount = 0;
    followers.structureReplaced();
    panel.ShowStepCount(0);
    viewControl.ShowStructure();
    panel.FillListing();
    panel.ShowParameterFields();
}

void DocumentControl::New1Click() {
    Guard([this] {
        if (!editor) return;
        // The editor starts from the dt the field shows.
        panel.TakeEditDT();
        if (!LeaveCommentary()) return;
        const std::string previousName = state.CurrentFileName;
        // The editor works on the structure in memory; its OK has saved it.
        const bool saved = dialogs.runModal(*editor);
        // However it closed, its Submit and Save As may have changed the
        // model: the fields and the listing show what it now holds, so no
        // later Save or leave of EditDT puts an old value back.
        panel.ShowParameterFields();
        panel.FillListing();
        if (!saved) {
            if (!state.FigureMode) viewControl.ShowStructure();
            return;
        }
        state.FigureMode = false;
        followers.runnable(true);
        ShowFileName(state.CurrentFileName);
        ShowFreshStructure();
        if (state.CurrentFileName != previousName) ShowCommentary();
    });
}

void DocumentControl::Open1Click() {
    QString chosen;
    Guard([&] {
        if (LeaveDocument()) chosen = dialogs.openFileName(&window, StructureDialogStart(state.CurrentFileName));
    });
    if (!chosen.isEmpty()) OpenChosen(ChosenFileBytes(chosen));
}

void DocumentControl::OpenStructure(const QString& fileName) { OpenStructure(ChosenFileBytes(fileName)); }

void DocumentControl::OpenStructure(const std::string& fileName) {
    if (MayLeave()) OpenChosen(fileName);
}

void DocumentControl::OpenChosen(const std::string& chosenName) {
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
        followers.runnable(true);
        ShowFileName(state.CurrentFileName);
        LoadStructureRecord(state);
        state.CurrentFileStamp = state.StructureRecordSource;
        ShowFreshStructure();
        ShowCommentary();
    });
}

void DocumentControl::Save1Click() {
    Guard([this] {
        if (state.FigureMode) return;
        panel.TakeEditDT();
        SaveStructureNow();
    });
}

bool DocumentControl::SaveStructureNow() {
    // Only the file the structure came from or was saved to, as it was
    // then, is replaced without a question: a file that failed to load, or
    // that something else has created, replaced or changed since, takes a
    // name chosen for the purpose.
    if (!CurrentFileUnchanged(state)) return SaveUnderNewName();
    SaveCurrentFile(state);
    return true;
}

void DocumentControl::Saveas1Click() {
    Guard([this] {
        if (state.FigureMode) return;
        panel.TakeEditDT();
        SaveUnderNewName();
    });
}

bool DocumentControl::SaveUnderNewName() {
    const QString chosen = dialogs.saveFileName(&window, StructureDialogStart(state.CurrentFileName));
    if (chosen.isEmpty()) return false;
    state.CurrentFileName = FileNameBytes(chosen);
    w.FName->setText(chosen);
    SaveCurrentFile(state);
    WriteStartFile(state);
    return true;
}

void DocumentControl::ExportPictureClick() {
    Guard([this] {
        const QString chosen = dialogs.savePictureName(&window, PictureDialogStart(state.CurrentFileName));
        if (chosen.isEmpty()) return;
        // The picture as the drawing area shows it now, structure or figure.
        SavePicture(viewControl.canvas().image, PictureFileName(chosen));
    });
}

void DocumentControl::Spiral1Click() {
    Guard([this] {
        state.FigureMode = true;
        BuildFigure(state);
        followers.runnable(false);
        viewControl.ShowFigure();
    });
}

void DocumentControl::Daons1Click() {
    Guard([this] {
        if (!LeaveDocument()) return;
        state.FigureMode = false;
        followers.runnable(true);
        if (!ReadStartLine(state)) {
            dialogs.inform(&window, QStringLiteral("The start File not found."));
            return;
        }
        if (state.StartFileContent.empty()) {
            BuildFigure(state);
            state.CurrentFileName = "This is a stabil structur of taons";
            state.CurrentFileStamp = NothingLoadedFrom(state.CurrentFileName);
            panel.FillListing();
            ShowFileName(state.CurrentFileName);
            ShowCommentary();
            viewControl.ShowStructure();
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
        viewControl.ShowStructure();
        panel.FillListing();
    });
}

void DocumentControl::TakeRunTitle(const std::string& runFile, long long step) {
    TakeRunTitle(QFileInfo(QString::fromLocal8Bit(runFile.c_str())).fileName(), step);
}

void DocumentControl::TakeRunTitle(const QString& source, long long step) {
    runSource = source;
    const QString title = QStringLiteral("%1, step %2").arg(source, QString::number(step));
    runTitle = title.toLocal8Bit().toStdString();
    state.CurrentFileName = runTitle;
    w.FName->setText(title);
}

void DocumentControl::FollowRunTitle() {
    if (ShowsRunTitle()) TakeRunTitle(runSource, state.StepCount);
}

void DocumentControl::TakeUnsavedStructure(const QString& source) {
    state.FigureMode = false;
    followers.runnable(true);
    state.CurrentFileStamp = FileStamp{};
    TakeRunTitle(source, 0);
    ShowFreshStructure();
    panel.ShowSwitches();
    ShowCommentary();
    followers.changed();
}

void DocumentControl::NameFollowsStartFile() {
    // A structure from a run file keeps its name until it is saved: the
    // start file names the file before it.
    if (ShowsRunTitle()) return;
    const std::string dropped = std::exchange(state.CurrentFileName, state.StartFileContent);
    // FName shows the name Save writes to: when it showed the name just
    // dropped (a Save As or an Open that failed), it follows.
    if (dropped != state.CurrentFileName && !state.CurrentFileName.empty() &&
        w.FName->text() == FileNameFromBytes(dropped))
        ShowFileName(state.CurrentFileName);
}
