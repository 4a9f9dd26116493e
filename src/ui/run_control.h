#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include "model/global.h"
#include "run/run_glance.h"
#include "run/run_history.h"
#include "run/run_loop.h"
#include "ui/guarded.h"

class DocumentControl;
class ModelPanel;
class QAction;
class QMenu;
class QPushButton;
class ShapeCircle;
class TimelineWindow;
class ViewControl;

// The window's runs: Go and Stop, the run loop, the history every run is kept
// in, the timeline that shows any step of it, looking back at a step and
// continuing from there (and taking that back), run files, and the recovery
// of a run whose window ended without closing.
class RunControl {
public:
    using StepEngine = void (*)(StructureState&);

    // The controls the run shows itself in or locks while it runs, made by the window.
    struct Widgets {
        QPushButton* Go = nullptr;
        QPushButton* ContinueHere = nullptr; // in Go's place while a past step is shown
        ShapeCircle *ShapeLime = nullptr, *ShapeRed = nullptr;
        QMenu* Images = nullptr;
        QAction *Daons1 = nullptr, *Spiral1 = nullptr;
        QAction *New1 = nullptr, *Open1 = nullptr, *OpenRun1 = nullptr;
        QAction* Undo1 = nullptr;
    };

    RunControl(StructureState& state, const Widgets& widgets, ModelPanel& panel, ViewControl& viewControl,
               DocumentControl& document, DialogProvider& dialogs, QMainWindow& window);
    ~RunControl();
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // The function that advances the structure by one step during a run.
    void setStepEngine(StepEngine engine) { stepEngine = engine; }
    StepEngine stepEngineInUse() const { return stepEngine; }

    // Go: runs the structure until Stop (Go again, Esc) or a fault.
    void GoClick();
    // Steps until Stopped; `count` is the step count to continue from. Throws
    // the fault that ends a run.
    void RunLoop(std::int32_t count);
    // Runs `steps` steps from the structure in memory as Go runs it, each
    // kept in the history and shown; Go or Esc stops it early. A fault ends
    // it and is its outcome, not an error.
    RunOutcome RunFor(long long steps);
    // Whether the window closes once the run in progress has ended.
    void CloseWhenStopped(bool close) { closeWhenStopped = close; }
    // Whether Go may start a run of the structure in memory.
    void AllowRuns(bool allowed);
    void ShowIdleLook();
    void ShowRunningLook();
    // The Show Images commands are for an idle window in the present.
    void EnableShowImages(bool enabled);

    // The history follows a run: its start, each step and its end.
    void RecordRunStart();
    void RecordBeforeStep(long long step);
    void RecordAfterStep(long long step);
    void RecordRunEnd();
    // A new structure: its run starts afresh.
    void ForgetRun();

    // View > Timeline: opens the Timeline window, which takes the focus.
    void TimelineClick();
    TimelineWindow* timelineWindow() const { return timeline; }
    // Shows step `step` of the run in the window; the present step returns
    // to the present.
    void ShowStep(long long step);
    // The window's Alt keys for the timeline, in TimelineWindow::Move's order.
    void TimelineKey(int move);
    // Whether the window shows a step of the past.
    bool AwayFromPresent() const { return present != nullptr; }
    void ReturnToPresent();
    // Makes the step shown the present, dropping the later steps.
    void ContinueFromHereClick();
    // Edit > Undo: takes back "Continue from here" before the run goes on.
    void UndoClick();
    // Save and Save As while a past step is shown.
    void SayWhySaveWaits();
    void SaveShownStepAs();

    // File > Open Run...: a run file's run as the window's, its last step
    // the present structure, with no file; also `orbelin run.orbr`.
    void OpenRunClick();
    void OpenRun(const std::string& fileName);

    // A line in the main window's status bar, for a while.
    void ShowStatus(const QString& text);
    // View > Trails was changed: the trail is drawn anew up to the step shown.
    void TrailsChanged();
    // Timeline > Export Movie...: the run, or the steps of it chosen, as a
    // movie with the view the window shows, trails included.
    void ExportMovieClick();

    // Keeps what is unsaved beside the history, for a start after a kill.
    void KeepUnsavedNote();
    // At start: histories left by windows that ended without closing.
    void OfferLeftRuns();

private:
    class WindowSteps;

    template <typename Handler>
    void Guard(Handler&& handler) {
        RunGuarded(dialogs, &window, std::forward<Handler>(handler));
    }

    // The run loop with the window's observers, `steps` steps on from `count`.
    RunOutcome RunWindowSteps(std::int32_t count, long long steps);
    long long PresentStep() const;
    RunHistory* History();
    void HistoryFailed();
    void ShowTimelineRange();
    // Puts the new timeline beside the main window, on the screen.
    void PlaceTimeline();
    void ShowTimeOfStep();
    void TakeModelOf(const StructureState& from);
    void ShowModel();
    void ShowPastLook(bool past);
    void OpenRunChosen(const std::string& fileName);
    // Reads the run file into `into`, showing progress with Cancel when it
    // is long. Throws RunFileCancelled when cancelled.
    void ImportWithProgress(RunHistory& into, const std::string& fileName);
    // Shows the timeline, placed beside the window when it was hidden; with
    // `takeFocus` it takes the keyboard.
    void OpenTimeline(bool takeFocus);
    // The strip's points brought up to date; unless `now`, at most twice a second.
    void ShowGlance(bool now);
    // The left history at `path` as this window's run. Throws.
    void RestoreRun(const std::string& path);
    // Says once in the status line when steps stop (or start again) being kept.
    void SayHistoryState();
    // The later steps a continue from the step shown replaces, in the timeline.
    void ShowReplacedSteps();
    // The window's trail ends at `step`, the step in `state`: the steps
    // before it come from the history, one more when it follows the last.
    void TrailTo(long long step);
    // What the trail holds is no longer the run's: it starts afresh.
    void ForgetTrail();

    StructureState& state;
    Widgets w;
    ModelPanel& panel;
    ViewControl& viewControl;
    DocumentControl& document;
    DialogProvider& dialogs;
    QMainWindow& window;
    StepEngine stepEngine;
    std::unique_ptr<RunHistory> history; // made at the first run
    std::string historyFailure;          // why runs are not kept, when they are not
    TimelineWindow* timeline = nullptr;  // made when first opened
    std::unique_ptr<StructureState> present; // while a past step is shown
    QString presentTimeText;                 // LTime's text in the present
    RunGlance glance;                        // the strip's points
    QElapsedTimer glanceShown;               // since the strip last followed a run
    std::unique_ptr<StructureState> undoPresent; // the present before a continue, while it may be taken back
    std::string historySaid;                 // what the status line last said of the history
    bool restoring = false;
    bool closeWhenStopped = false;
    long long trailEnd = -1; // the step the window's trail ends at; -1 for none
    static constexpr double historyFrameSeconds = 0.03;
};
