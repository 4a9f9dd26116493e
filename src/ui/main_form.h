#pragma once
#include <functional>
#include <string>

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QUrl>

#include "model/global.h"
#include "ui/document_control.h"
#include "ui/held_reports.h"
#include "ui/model_panel.h"
#include "ui/run_control.h"
#include "ui/sweep_control.h"
#include "ui/view_control.h"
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
class StringGrid;

// The program's main window: the picture above, the bottom panel `Pan` with
// the listing, the commentary, the constants and the run and view controls.
// The window lays out its controls and wires them to its parts: the model
// panel, the document, the view control and the run control. Every handler
// reports its own failures through the one error report, so none throws.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    using StepEngine = RunControl::StepEngine;
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Builds the window and runs the start-up: view set-up, start-up load,
    // listing and parameter fields.
    TMainForm(StructureState& state, ViewState& view, DialogProvider& dialogs, QWidget* parent = nullptr);
    ~TMainForm() override;

    void setEditor(QDialog* editor) { document.setEditor(editor); }
    void setAboutBox(QDialog* aboutBox) { this->aboutBox = aboutBox; }
    // The function that advances the structure by one step during a run.
    void setStepEngine(StepEngine engine) { run.setStepEngine(engine); }
    // How the help commands show a help file (the desktop's viewer by default).
    void setUrlOpener(UrlOpener opener) { urlOpener = std::move(opener); }
    // Opens the file once the window shows, after the start-up's error
    // reports (a file named on the command line): a run file into the
    // timeline, a sweep's folder into the Sweep window, any other as a
    // structure.
    void OpenWhenShown(const std::string& fileName) { openWhenShown = fileName; }

    // Opens a structure file as File > Open does once the file is chosen.
    void OpenStructure(const QString& fileName) { document.OpenStructure(fileName); }
    void OpenStructure(const std::string& fileName) { document.OpenStructure(fileName); }
    // Whether closing now would ask about unsaved work, and about what.
    bool StructureUnsaved() const { return document.StructureUnsaved(); }
    bool CommentaryUnsaved() const { return document.CommentaryUnsaved(); }
    // The commentary box changed since it was last left.
    bool commentChanged() const { return document.commentChanged(); }
    // The run loop alone, as Go runs it: steps until Stopped from step
    // `count`. Throws the fault that ends a run.
    void RunLoop(std::int32_t count) { run.RunLoop(count); }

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

    // Makes the controls and the menu and puts them at their places.
    bool BuildLayout();
    void BuildPanel();
    void BuildViewButtons();
    void BuildMenu();
    void BuildTimelineCommands();
    void BuildTimelineKeys();
    void BuildTrailCommands();
    ModelPanel::Widgets PanelWidgets() const;
    ViewControl::Widgets ViewWidgets() const;
    DocumentControl::Widgets DocumentWidgets() const;
    DocumentControl::Followers DocumentFollowers();
    RunControl::Widgets RunWidgets() const;
    void ConnectHandlers();
    void WatchChildren();
    void FormCreate();
    // Once the window shows: the start-up's reports over it, then the file
    // to open.
    void FinishStartup();
    // Follows a new client size: geometry of the panels, centre, redraw.
    void FormResize();
    void RequestFreshPaint();
    // The window is drawn afresh: recentre, redraw and, for a structure,
    // refill the listing and take the start file's name as current.
    void FormPaint();
    int outerWidth() const;
    int panTop() const;
    bool IsMenuShortcut(const QKeyEvent& event) const;
    void Save1Click();
    void Saveas1Click();
    // Whether the window may close: asks about unsaved work.
    bool MayClose();
    void WatchSessionEnd();

    // Help (main_form_help.cpp).
    // Shows the program's own manual in a window of its own.
    void EngHelpClick();
    void RusHelpClick();
    void PolHelpClick();
    void About1Click();
    void ShowHelp(const QString& fileName);

    StructureState& state;
    ViewState& view;
    // The start-up's error reports, shown once the window shows.
    HeldReports startupReports;
    // Every dialog of this window; its closing uncovers the window.
    ClosingNotifier windowDialogs;
    DialogProvider& dialogs;
    Canvas picture;
    UrlOpener urlOpener;
    QDialog* aboutBox = nullptr;
    QWidget* helpWindow = nullptr; // made at the first English Help
    std::string openWhenShown;     // empty: none
    bool startupFinishing = false;
    bool freshPaintPending = false;
    bool watchingWindow = false;
    QList<QKeySequence> menuShortcuts;
    QObject* gridCorner = nullptr; // the grid's fixed top-left cell

    // Controls, named as the window's layout names them; their object names
    // are the same.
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
    QAction *Timeline1 = nullptr, *OpenRun1 = nullptr, *OpenSweep1 = nullptr;
    QAction* Trails1 = nullptr;
    QMenu* TrailLength = nullptr;
    QList<QAction*> TrailLengths; // in TrailLength, one for each number of steps
    QMenu* EditMenu = nullptr;
    QAction* Undo1 = nullptr;
    QPushButton* ContinueHere = nullptr; // in Go's place while a past step is shown
    // Alt+Home, Alt+Left, Alt+Right, Alt+End, Alt+Page Down, Alt+Page Up:
    // the timeline's moves, in TimelineWindow::Move's order.
    QList<QAction*> TimelineMoves;
    QAction *EngHelp = nullptr, *RusHelp = nullptr, *PolHelp = nullptr, *About1 = nullptr;

    // The parts, given the controls above once they are laid out.
    [[maybe_unused]] bool laidOut = BuildLayout();
    ModelPanel panel{state, PanelWidgets(), dialogs, *this};
    ViewControl viewControl{state, view, picture, ViewWidgets(), dialogs, *this};
    DocumentControl document{state, DocumentWidgets(), panel, viewControl, DocumentFollowers(), dialogs, *this};
    RunControl run{state, RunWidgets(), panel, viewControl, document, dialogs, *this};
    SweepControl sweeps{state, document, run, dialogs, *this};
};
