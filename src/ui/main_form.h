#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QUrl>

#include "model/global.h"
#include "run/run_glance.h"
#include "run/run_history.h"
#include "ui/commentary_text.h"
#include "ui/guarded.h"
#include "ui/held_reports.h"
#include "view/canvas.h"
#include "view/view_state.h"

class DrawingWidget;
class QAction;
class QCheckBox;
class QDialog;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;
class ShapeCircle;
class TimelineWindow;
class StringGrid;

// The program's main window: the picture above, the bottom panel `Pan` with
// the listing, the commentary, the constants and the run and view controls.
// Its methods are the handlers of its controls; each one reports its own
// failures through the one error report, so none throws.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    using StepEngine = void (*)(StructureState&);
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Builds the window and runs the start-up: view set-up, start-up load,
    // listing and parameter fields.
    TMainForm(StructureState& state, ViewState& view, DialogProvider& dialogs, QWidget* parent = nullptr);
    ~TMainForm() override;

    void setEditor(QDialog* editor) { this->editor = editor; }
    void setAboutBox(QDialog* aboutBox) { this->aboutBox = aboutBox; }
    // The function that advances the structure by one step during a run.
    void setStepEngine(StepEngine engine) { stepEngine = engine; }
    // How the help commands show a help file (the desktop's viewer by default).
    void setUrlOpener(UrlOpener opener) { urlOpener = std::move(opener); }

    // Run control.
    void GoClick();
    // Steps until Stopped; `count` is the step count to continue from. Throws
    // the fault that ends a run.
    void RunLoop(std::int32_t count);

    // Listing and fields.
    void FillListing();
    void ShowParameterFields();
    void DaonsTableDblClick();
    void LTimeDblClick();
    // Whether EditDT takes a key typed into it.
    static bool EditDTKeyPress(const QKeyEvent& event);
    void EditDTExit();
    // Dt := EditDT's text, as leaving the field does; throws the conversion
    // error, Dt unchanged. Every command that reads or writes Dt calls it
    // first, so what is typed there counts whether or not it was left.
    void TakeEditDT();

    // Commentary.
    void CommentChange();
    void CommentExit();
    // Shows the commentary of the current file, or "No Comment" when it has none.
    void ShowCommentary();
    // The box holds text that its file does not (typed, or never saved).
    bool CommentaryUnsaved() const;
    // The structure in memory would save as other bytes than its file holds,
    // or has no file and is not the easy square. Never in figure mode.
    bool StructureUnsaved() const;

    // View commands.
    void DaoTeta1Click();
    void DaoTetaClick();
    void DaoPsi1Click();
    void DaoPsiClick();
    void DaoPhiClick();
    void DaoPhi1Click();
    void DaoStopClick();
    void DaoForvardClick();
    void DaoBackClick();
    void TrackBarChange(int position);
    // Mouse on the window's surface, in client coordinates.
    void FormMouseDown(Qt::MouseButton button, int x, int y);
    void FormMouseUp(Qt::MouseButton button, int x, int y);
    void TimerTimer();
    // The menu has toggled the check mark already.
    void ShowSpinClick();
    void ShowNumbersOfPointsClick();
    void MoveToCenterClick();
    void Left1Click();
    void Right1Click();
    void Up1Click();
    void Down1Click();
    // The window is drawn afresh: recentre, redraw and, for a structure,
    // refill the listing and take the start file's name as current.
    void FormPaint();
    // Follows a new client size: geometry of the panels, centre, redraw.
    void FormResize();

    // Document and figure commands.
    void New1Click();
    void Open1Click();
    // Opens a structure file as Open does once the file is chosen; also the
    // way a file named on the command line is opened.
    void OpenStructure(const QString& fileName);
    // The same for a name given as the file system's bytes.
    void OpenStructure(const std::string& fileName);
    // Opens the file as OpenStructure does once the window shows, after the
    // start-up's error reports (a file named on the command line).
    void OpenWhenShown(const std::string& fileName) { openWhenShown = fileName; }
    void Save1Click();
    void Saveas1Click();
    // Saves the drawing area as a PNG picture.
    void ExportPictureClick();
    void Exit1Click();
    void Spiral1Click();
    void Daons1Click();

    // Help.
    // Shows the program's own manual in a window of its own.
    void EngHelpClick();
    void RusHelpClick();
    void PolHelpClick();
    void About1Click();

    // Timeline.
    // View > Timeline: opens the Timeline window, which takes the focus.
    void TimelineClick();
    // Shows step `step` of the run in the window; the present step returns
    // to the present.
    void ShowStep(long long step);
    // File > Open Run...: a run file's run as the window's, its last step
    // the present structure, with no file; also `orbelin run.orbr`.
    void OpenRunClick();
    void OpenRun(const std::string& fileName);
    // Makes the step shown the present, dropping the later steps.
    void ContinueFromHereClick();
    // Whether the window shows a step of the past.
    bool AwayFromPresent() const { return present != nullptr; }
    TimelineWindow* timelineWindow() const { return timeline; }

    bool ListingShowsVelocity = false; // the listing shows u(x), u(y), u(z)
    bool CommentChanged = false;       // the commentary box changed since it was left
    bool commentChanged() const { return CommentChanged; }

    const Canvas& canvas() const { return picture; }
    int outerWidth() const;
    int panTop() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    template <typename Handler>
    void Guard(Handler&& handler) {
        RunGuarded(dialogs, this, std::forward<Handler>(handler));
    }

    void BuildLayout();
    void BuildPanel();
    void BuildViewButtons();
    void BuildMenu();
    void ConnectHandlers();
    void WatchChildren();
    void FormCreate();
    // Once the window shows: the start-up's reports over it, then the file
    // to open.
    void FinishStartup();

    void ShowIdleLook();
    void ShowRunningLook();
    void EnableShowImages(bool enabled);
    void ShowFileName(const std::string& name);
    void ShowStepCount(std::int32_t count);
    void ShowFreshStructure();
    // Open once the commentary was seen to and the file chosen.
    void OpenChosen(const std::string& chosenName);
    // False when no name was chosen or the save failed (reported).
    bool SaveUnderNewName();
    // The box's text saved beside the structure in memory; false when it was
    // not saved (a failure is reported).
    bool SaveCommentaryNow();
    // Before the editor may change what the box belongs to: asks about
    // unsaved commentary. False when the command must not go on.
    bool LeaveCommentary();
    // Before a command replaces the structure and the box's text, or the
    // window closes: one question about whatever is unsaved of the two; Yes
    // saves. False when the command must not go on. Throws what a save throws.
    bool LeaveDocument();
    // Saves the structure as Save does, asking a name where Save would;
    // false when no name was chosen. Throws IoError.
    bool SaveStructureNow();
    // Whether the window may close: asks about unsaved work.
    bool MayClose();
    void WatchSessionEnd();
    void PictureChanged();
    void RequestFreshPaint();
    void ShowHelp(const QString& fileName);
    bool IsMenuShortcut(const QKeyEvent& event) const;

    // Timeline (main_form_timeline.cpp).
    void BuildTimelineCommands();
    long long PresentStep() const;
    RunHistory* History();
    void HistoryFailed();
    void RecordRunStart();
    void RecordBeforeStep(long long step);
    void RecordAfterStep(long long step);
    void RecordRunEnd();
    // A new structure: its run starts afresh.
    void ForgetRun();
    void ShowTimelineRange();
    // Puts the new timeline beside the main window, on the screen.
    void PlaceTimeline();
    void ShowTimeOfStep();
    void TakeModelOf(const StructureState& from);
    void ShowModel();
    void ShowPastLook(bool past);
    void ReturnToPresent();
    void OpenRunChosen(const std::string& fileName);
    // Reads the run file into `into`, showing progress with Cancel when it
    // is long. Throws RunFileCancelled when cancelled.
    void ImportWithProgress(RunHistory& into, const std::string& fileName);
    // Shows the timeline, placed beside the window when it was hidden; with
    // `takeFocus` it takes the keyboard.
    void OpenTimeline(bool takeFocus);

    // Looking back (main_form_looking_back.cpp): the main window's keys for
    // the timeline, saving while a past step is shown, the run at a glance
    // and the name of a structure that came from a run file.
    void BuildTimelineKeys();
    void TimelineKey(int move);
    void SayWhySaveWaits();
    void SaveShownStepAs();
    // The strip's points brought up to date; unless `now`, at most twice a second.
    void ShowGlance(bool now);
    // The structure is step `step` of the run in `runFile`, and no file holds it.
    void TakeRunTitle(const std::string& runFile, long long step);
    // A structure that came from a run file comes from the step continued from.
    void FollowRunTitle();
    bool ShowsRunTitle() const { return !runTitle.empty() && state.CurrentFileName == runTitle; }
    void ShowStatus(const QString& text);
    // Recovery (main_form_recovery.cpp).
    // Keeps what is unsaved beside the history, for a start after a kill.
    void KeepUnsavedNote();
    // At start: histories left by windows that ended without closing.
    void OfferLeftRuns();
    // The left history at `path` as this window's run. Throws.
    void RestoreRun(const std::string& path);
    // Says once in the status line when steps stop (or start again) being kept.
    void SayHistoryState();
    // Edit > Undo: takes back "Continue from here" before the run goes on.
    void UndoClick();
    // The later steps a continue from the step shown replaces, in the timeline.
    void ShowReplacedSteps();

    StructureState& state;
    ViewState& view;
    // The start-up's error reports, shown once the window shows.
    HeldReports startupReports;
    // Every dialog of this window; its closing uncovers the window.
    ClosingNotifier windowDialogs;
    DialogProvider& dialogs;
    Canvas picture;
    StepEngine stepEngine;
    UrlOpener urlOpener;
    QDialog* editor = nullptr;
    QDialog* aboutBox = nullptr;
    QWidget* helpWindow = nullptr; // made at the first English Help
    QString commentSaved = QStringLiteral("No Comment"); // what the commentary's file holds
    QString dtShown;      // EditDT's text as ShowParameterFields wrote it
    CommentaryEncoding commentEncoding = CommentaryEncoding::Utf8;
    // The commentary file as it was when last loaded or saved, so a save
    // notices another program's save in between.
    FileStamp commentStamp;
    std::string openWhenShown; // empty: none
    bool startupFinishing = false;
    bool freshPaintPending = false;
    bool closeWhenStopped = false;
    bool watchingWindow = false;
    QList<QKeySequence> menuShortcuts;
    QObject* gridCorner = nullptr; // the grid's fixed top-left cell
    std::unique_ptr<RunHistory> history; // made at the first run
    std::string historyFailure;          // why runs are not kept, when they are not
    TimelineWindow* timeline = nullptr;  // made when first opened
    std::unique_ptr<StructureState> present; // while a past step is shown
    QString presentTimeText;                 // LTime's text in the present
    RunGlance glance;                        // the strip's points
    QElapsedTimer glanceShown;               // since the strip last followed a run
    std::string runFileShown;                // the run file of runTitle
    std::string runTitle;                    // "run.orbr, step N": the name while no file holds it
    std::unique_ptr<StructureState> undoPresent; // the present before a continue, while it may be taken back
    std::string historySaid;                 // what the status line last said of the history
    bool restoring = false;
    static constexpr double historyFrameSeconds = 0.03;

public:
    // Controls, named as the window's layout names them.
    DrawingWidget* Drawing = nullptr;
    QFrame* Bevel = nullptr;
    QCheckBox* Blockade = nullptr;
    QFrame* Pan = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    StringGrid* DaonsTable = nullptr;
    QPlainTextEdit* Comment = nullptr;
    QLineEdit* FName = nullptr;
    QRadioButton* Ruzezizive = nullptr;
    QRadioButton* Zivuzudu = nullptr;
    QFrame* Panel1 = nullptr;
    QLineEdit *EditA1 = nullptr, *EditB1 = nullptr, *Edit1 = nullptr;
    QLineEdit *EditA2 = nullptr, *EditB2 = nullptr, *EditC2 = nullptr, *EditD2 = nullptr, *Edit2 = nullptr;
    QLineEdit *EditA3 = nullptr, *EditB3 = nullptr, *EditC3 = nullptr, *EditD3 = nullptr, *Edit3 = nullptr;
    QLineEdit* EditDT = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr;
    QCheckBox* ShowList = nullptr;
    QPushButton* Go = nullptr;
    ShapeCircle *ShapeLime = nullptr, *ShapeRed = nullptr;
    QSlider* TrackBar = nullptr;
    QLabel *Label1 = nullptr, *LTime = nullptr;
    QPushButton *DaoBack = nullptr, *DaoTeta = nullptr, *DaoPsi = nullptr, *DaoPhi = nullptr,
                *DaoStop = nullptr, *DaoPhi1 = nullptr, *DaoForvard = nullptr, *DaoTeta1 = nullptr,
                *DaoPsi1 = nullptr;
    QTimer* Timer = nullptr;
    QMenu *FileMenu = nullptr, *ViewMenu = nullptr, *Images = nullptr, *Manager = nullptr, *HelpMenu = nullptr;
    QAction *New1 = nullptr, *Open1 = nullptr, *Save1 = nullptr, *Saveas1 = nullptr, *Exit1 = nullptr;
    QAction* ExportPicture = nullptr;
    QAction *Daons1 = nullptr, *Spiral1 = nullptr, *ShowSpin = nullptr, *ShowNumbersOfPoints = nullptr,
            *MoveToCenter = nullptr;
    QAction *Left1 = nullptr, *Right1 = nullptr, *Up1 = nullptr, *Down1 = nullptr;
    QAction *Timeline1 = nullptr, *OpenRun1 = nullptr;
    QMenu* EditMenu = nullptr;
    QAction* Undo1 = nullptr;
    QPushButton* ContinueHere = nullptr; // in Go's place while a past step is shown
    // Alt+Home, Alt+Left, Alt+Right, Alt+End, Alt+Page Down, Alt+Page Up:
    // the timeline's moves, in TimelineWindow::Move's order.
    QList<QAction*> TimelineMoves;
    QAction *EngHelp = nullptr, *RusHelp = nullptr, *PolHelp = nullptr, *About1 = nullptr;
};
