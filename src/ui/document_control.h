#pragma once
#include <functional>
#include <string>
#include <utility>

#include <QString>

#include "model/global.h"
#include "storage/file_stamp.h"
#include "ui/commentary_text.h"
#include "ui/guarded.h"

class ModelPanel;
class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class ViewControl;

// The window's document: the structure's file and its name, the commentary
// beside it, the questions about unsaved work, and the commands that make,
// open and save structures, the two figures and the exported picture. Each
// command reports its own failures through the one error report.
class DocumentControl {
public:
    // The controls the document shows itself in, made by the window.
    struct Widgets {
        QLineEdit* FName = nullptr;
        QPlainTextEdit* Comment = nullptr;
    };
    // What the rest of the window does when the document changes.
    struct Followers {
        // Another structure replaced the one in memory: its run starts afresh.
        std::function<void()> structureReplaced;
        // The name or the unsaved commentary changed.
        std::function<void()> changed;
        // Whether the structure in memory may run (a figure may not).
        std::function<void(bool)> runnable;
    };

    DocumentControl(StructureState& state, const Widgets& widgets, ModelPanel& panel, ViewControl& viewControl,
                    Followers followers, DialogProvider& dialogs, QWidget& window);

    void setEditor(QDialog* editor) { this->editor = editor; }

    // The start-up load: the structure the start file names, or a figure.
    void Start();

    void New1Click();
    void Open1Click();
    // Opens a structure file as Open does once the file is chosen; also the
    // way a file named on the command line is opened.
    void OpenStructure(const QString& fileName);
    // The same for a name given as the file system's bytes.
    void OpenStructure(const std::string& fileName);
    void Save1Click();
    void Saveas1Click();
    // Saves the drawing area as a PNG picture.
    void ExportPictureClick();
    void Spiral1Click();
    void Daons1Click();

    void CommentChange();
    void CommentExit();
    // Shows the commentary of the current file, or "No Comment" when it has none.
    void ShowCommentary();
    // The box holds text that its file does not (typed, or never saved).
    bool CommentaryUnsaved() const;
    // The box's text as typed or loaded.
    QString CommentaryInBox() const;
    // The box's text replaced by one kept from an earlier session.
    void SetCommentaryText(const QString& text);
    // The structure in memory would save as other bytes than its file holds,
    // or has no file and is not the easy square. Never in figure mode.
    bool StructureUnsaved() const;
    // Before a command replaces the structure and the box's text, or the
    // window closes: one question about whatever is unsaved of the two; Yes
    // saves. False when the command must not go on. Throws what a save throws.
    bool LeaveDocument();
    // LeaveDocument with its failures reported: false then.
    bool MayLeave();

    // FName shows `name`, the file Save writes to.
    void ShowFileName(const std::string& name);
    // The structure is step `step` of the run in `runFile`, and no file holds it.
    void TakeRunTitle(const std::string& runFile, long long step);
    // The same for a run named `source` ("ring-map run 5").
    void TakeRunTitle(const QString& source, long long step);
    // The structure in memory was made elsewhere (a sweep's run set up
    // again) and replaces the one shown: step 0 of the run `source`, held
    // by no file, so that Save asks for a name.
    void TakeUnsavedStructure(const QString& source);
    // A structure that came from a run file comes from the step continued from.
    void FollowRunTitle();
    bool ShowsRunTitle() const { return !runTitle.empty() && state.CurrentFileName == runTitle; }
    // As the window is drawn afresh: the current file is the one the start
    // file names, unless the structure came from a run file.
    void NameFollowsStartFile();

    // The commentary box changed since it was left.
    bool commentChanged() const { return CommentChanged; }

private:
    template <typename Handler>
    void Guard(Handler&& handler) {
        RunGuarded(dialogs, &window, std::forward<Handler>(handler));
    }

    void ShowFreshStructure();
    // Open once the commentary was seen to and the file chosen.
    void OpenChosen(const std::string& chosenName);
    // False when no name was chosen or the save failed (reported).
    bool SaveUnderNewName();
    // Saves the structure as Save does, asking a name where Save would;
    // false when no name was chosen. Throws IoError.
    bool SaveStructureNow();
    // The box's text saved beside the structure in memory; false when it was
    // not saved (a failure is reported).
    bool SaveCommentaryNow();
    // Before the editor may change what the box belongs to: asks about
    // unsaved commentary. False when the command must not go on.
    bool LeaveCommentary();

    StructureState& state;
    Widgets w;
    ModelPanel& panel;
    ViewControl& viewControl;
    Followers followers;
    DialogProvider& dialogs;
    QWidget& window;
    QDialog* editor = nullptr;
    bool CommentChanged = false; // the commentary box changed since it was left
    QString commentSaved = QStringLiteral("No Comment"); // what the commentary's file holds
    CommentaryEncoding commentEncoding = CommentaryEncoding::Utf8;
    // The commentary file as it was when last loaded or saved, so a save
    // notices another program's save in between.
    FileStamp commentStamp;
    QString runSource;        // what runTitle names the run after
    std::string runTitle;     // "run.orbr, step N": the name while no file holds it
};
