// The window's timeline: every run of the window is kept in a run history,
// and the Timeline window shows any of its steps in the main window (picture,
// listing, fields, step count) until the user returns to the present or
// continues from the step shown.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>

#include "run/output_file.h"
#include "run/run_file_reader.h"
#include "run/run_history.h"
#include "storage/file_stamp.h"
#include "ui/document_control.h"
#include "ui/file_dialog_start.h"
#include "ui/locale_numbers.h"
#include "ui/model_panel.h"
#include "ui/run_control.h"
#include "ui/shape_circle.h"
#include "ui/timeline_window.h"
#include "ui/view_control.h"
#include "ui/window_place.h"

long long RunControl::PresentStep() const { return present ? present->StepCount : state.StepCount; }

RunHistory* RunControl::History() {
    if (!history && historyFailure.empty()) {
        try {
            history = std::make_unique<RunHistory>(stepEngine, RunHistory::DefaultFolder());
            // A step shown from the timeline takes at most about this long to rebuild.
            history->setFrameInterval(historyFrameSeconds);
        } catch (const std::exception& e) {
            // The run goes on without a timeline; the timeline says why.
            historyFailure = e.what();
        }
    }
    return history.get();
}

void RunControl::HistoryFailed() {
    if (history) historyFailure = history->failure();
    if (historyFailure.empty()) historyFailure = "the run history failed";
    history.reset();
    ForgetTrail();
}

void RunControl::RecordRunStart() {
    if (timeline) timeline->setRunning(true);
    // From here on the run may differ from what the strip has seen.
    glance.ForgetFrom(state.StepCount);
    RunHistory* h = History();
    if (h && !h->Begin(state, state.StepCount)) HistoryFailed();
    KeepUnsavedNote();
    // The structure may have been changed since the trail was drawn: the
    // run's first step goes on from it as the history holds it.
    ForgetTrail();
    TrailTo(state.StepCount);
}

void RunControl::RecordBeforeStep(long long step) {
    if (history && !history->BeforeStep(state, step)) HistoryFailed();
}

void RunControl::RecordAfterStep(long long step) {
    if (history && !history->AfterStep(state, step)) HistoryFailed();
    // The continued run has gone on: the continue is for good.
    if (undoPresent) {
        undoPresent.reset();
        w.Undo1->setEnabled(false);
    }
    SayHistoryState();
    // The timeline follows the run.
    if (timeline && timeline->isVisible()) {
        timeline->setRange(history && !history->empty() ? history->firstStep() : step, step);
        timeline->setPosition(step);
        ShowTimeOfStep();
        ShowGlance(false);
    }
}

void RunControl::RecordRunEnd() {
    if (history && !history->Finish(state, state.StepCount, RunEnd::Interrupted)) HistoryFailed();
    SayHistoryState();
    if (!timeline) return;
    timeline->setRunning(false);
    ShowTimelineRange();
}

void RunControl::ForgetRun() {
    if (history) history->Clear();
    ForgetTrail();
    glance.Clear();
    undoPresent.reset();
    w.Undo1->setEnabled(false);
    KeepUnsavedNote();
    if (timeline) ShowTimelineRange();
}

void RunControl::ShowTimelineRange() {
    if (!timeline) return;
    const long long now = PresentStep();
    // A history that does not end at the present is another structure's.
    if (history && !history->empty() && history->lastStep() != now) history->Clear();
    const long long first = history && !history->empty() ? history->firstStep() : now;
    timeline->setRange(first, now);
    timeline->setPosition(present ? state.StepCount : now);
    ShowTimeOfStep();
    ShowGlance(true);
    ShowReplacedSteps();
}

void RunControl::ShowReplacedSteps() {
    if (!timeline) return;
    QStringList lines;
    if (!historyFailure.empty())
        lines << QStringLiteral("Earlier steps are not kept: ") + QString::fromStdString(historyFailure);
    if (present && history) {
        const long long later = history->LaterThan(state.StepCount);
        if (later > 0)
            lines << (later == 1 ? QStringLiteral("A run from here replaces the 1 later step.")
                                 : QStringLiteral("A run from here replaces the %1 later steps.").arg(later));
    }
    timeline->setNotice(lines.join(u'\n'));
}

void RunControl::ShowTimeOfStep() {
    if (!timeline) return;
    const Real time = static_cast<Real>(state.StepCount) * state.Dt;
    timeline->setTimeText(QStringLiteral("Time %1").arg(RealText(time)));
}

void RunControl::TimelineClick() {
    Guard([this] { OpenTimeline(true); });
}

void RunControl::OpenTimeline(bool takeFocus) {
    if (!timeline) {
        timeline = new TimelineWindow(&window);
        QObject::connect(timeline, &TimelineWindow::stepChosen, &window, [this](long long step) { ShowStep(step); });
        QObject::connect(timeline, &TimelineWindow::continueAsked, &window, [this] { ContinueFromHereClick(); });
        QObject::connect(timeline, &TimelineWindow::exportMovieAsked, &window, [this] { ExportMovieClick(); });
        // Ctrl+Z takes a continue back from the timeline too.
        timeline->addAction(w.Undo1);
        // Enter there is Enter here: Go, or Continue from here in its place.
        QObject::connect(timeline, &TimelineWindow::goAsked, &window, [this] {
            if (state.Stopped && w.Go->isEnabled()) GoClick();
        });
        // Without the timeline there is no End: the present comes back.
        QObject::connect(timeline, &TimelineWindow::hidden, &window, [this] { Guard([this] { ReturnToPresent(); }); });
        timeline->adjustSize();
    }
    // Opened again, it goes beside the window by the same rule: the window
    // may have moved since.
    if (!timeline->isVisible()) PlaceTimeline();
    timeline->setRunning(!state.Stopped);
    ShowTimelineRange();
    timeline->show();
    timeline->raise();
    ShowGlance(true);
    if (!takeFocus) return;
    timeline->activateWindow();
    timeline->setFocus(Qt::ActiveWindowFocusReason);
}

void RunControl::PlaceTimeline() {
    // Beside the main window, which keeps its own layout.
    MoveBeside(window, *timeline);
}

void RunControl::ShowStep(long long step) {
    Guard([&] {
        // The figure has no steps; a run shows its steps once it has ended.
        if (!state.Stopped || state.FigureMode) return;
        if (step == PresentStep()) {
            ReturnToPresent();
            return;
        }
        if (!history || history->empty()) return;
        const StructureState shown = history->StateAt(step);
        if (!present) {
            // The present waits here until End or "Continue from here".
            panel.TakeEditDT();
            present = std::make_unique<StructureState>(state);
            presentTimeText = panel.StepCountText();
            ShowPastLook(true);
        }
        TakeModelOf(shown);
        ShowModel();
        ShowReplacedSteps();
    });
}

void RunControl::TakeModelOf(const StructureState& from) {
    state.Present = from.Present;
    state.X = from.X, state.Y = from.Y, state.Z = from.Z;
    state.Ux = from.Ux, state.Uy = from.Uy, state.Uz = from.Uz;
    state.NewX = from.NewX, state.NewY = from.NewY, state.NewZ = from.NewZ;
    state.NewUx = from.NewUx, state.NewUy = from.NewUy, state.NewUz = from.NewUz;
    state.DisplayX = from.DisplayX, state.DisplayY = from.DisplayY, state.DisplayZ = from.DisplayZ;
    state.Dt = from.Dt;
    state.A1 = from.A1, state.B1 = from.B1;
    state.A2 = from.A2, state.B2 = from.B2, state.C2 = from.C2, state.D2 = from.D2;
    state.A3 = from.A3, state.B3 = from.B3, state.C3 = from.C3, state.D3 = from.D3;
    state.Switches = from.Switches;
    state.StepCount = from.StepCount;
    state.StructureRecord = from.StructureRecord;
}

void RunControl::ShowModel() {
    TrailTo(state.StepCount);
    panel.ShowSwitches();
    panel.ShowParameterFields();
    panel.FillListing();
    viewControl.ShowStructure();
    panel.ShowStepCount(state.StepCount);
    ShowTimeOfStep();
}

void RunControl::TrailTo(long long step) {
    TrailHistory& trail = viewControl.trail();
    // The figure has no steps.
    if (trail.length() == 0 || state.FigureMode) {
        trail.Clear();
        trailEnd = -1;
        return;
    }
    // A step that follows the trail's last (a run, playback) is added; any
    // other has its trail rebuilt from the history, exactly as the run went.
    if (trailEnd < 0 || step != trailEnd + 1) {
        trail.Clear();
        if (history && !history->empty()) {
            try {
                const long long last = std::min(step, history->lastStep() + 1);
                for (long long s = std::max(step - trail.length(), history->firstStep()); s < last; ++s)
                    trail.Keep(history->StateAt(s));
            } catch (const std::exception&) {
                // A step that cannot be rebuilt: the trail starts at the step shown.
                trail.Clear();
            }
        }
    }
    trail.Keep(state);
    trailEnd = step;
}

void RunControl::ForgetTrail() {
    viewControl.trail().Clear();
    trailEnd = -1;
}

void RunControl::TrailsChanged() {
    Guard([this] {
        ForgetTrail();
        TrailTo(state.StepCount);
        if (!state.FigureMode) viewControl.ShowStructure();
    });
}

void RunControl::ShowPastLook(bool past) {
    panel.SetReadOnly(past);
    // Nothing replaces or saves the structure while the present waits.
    // Save says why it waits; Save As saves the step shown as a new file.
    for (QAction* command : {w.New1, w.Open1, w.OpenRun1}) command->setEnabled(!past);
    EnableShowImages(!past);
    w.Go->setVisible(!past);
    w.ShapeLime->setVisible(!past);
    w.ShapeRed->setVisible(!past);
    w.ContinueHere->setVisible(past);
}

void RunControl::ReturnToPresent() {
    if (!present) return;
    const QString timeText = presentTimeText;
    TakeModelOf(*present);
    present.reset();
    ShowPastLook(false);
    ShowModel();
    // The step count shows what it showed before the look back.
    panel.SetStepCountText(timeText);
    if (timeline) timeline->setPosition(PresentStep());
    ShowReplacedSteps();
}

void RunControl::ContinueFromHereClick() {
    Guard([this] {
        if (!present || !history) return;
        auto before = std::make_unique<StructureState>(*present);
        const StructureState from = history->ContinueFrom(state.StepCount);
        TakeModelOf(from);
        // Edit > Undo brings the run back until the continued run steps.
        undoPresent = std::move(before);
        w.Undo1->setEnabled(true);
        // The step shown is the present now: what came after it is gone,
        // as after an undo, and the structure is what the closing question
        // compares with its file.
        present.reset();
        ShowPastLook(false);
        ShowModel();
        document.FollowRunTitle();
        ShowTimelineRange();
    });
}

void RunControl::OpenRunClick() {
    QString chosen;
    Guard([&] {
        if (!state.Stopped || !document.LeaveDocument()) return;
        chosen = dialogs.openRunFileName(&window, StructureDialogStart(state.CurrentFileName));
    });
    if (!chosen.isEmpty()) OpenRunChosen(ChosenFileBytes(chosen));
}

void RunControl::OpenRun(const std::string& fileName) {
    bool mayOpen = false;
    Guard([&] { mayOpen = state.Stopped && document.LeaveDocument(); });
    if (mayOpen) OpenRunChosen(fileName);
}

void RunControl::ImportWithProgress(RunHistory& into, const std::string& fileName) {
    // A run file this long takes more than a moment to read: its reading
    // shows how far it is, with Cancel.
    constexpr long long ProgressFrames = 20000;
    std::unique_ptr<QProgressDialog> shown;
    // Once it has closed, the keys come back to this window, also on a
    // display without a window manager.
    const auto keysBack = qScopeGuard([&] {
        if (!shown) return;
        shown.reset();
        if (window.isVisible() && QApplication::activeWindow() != &window) window.activateWindow();
    });
    into.Import(fileName, [&](long long done, long long total) {
        if (total < ProgressFrames) return true;
        if (!shown) {
            shown = std::make_unique<QProgressDialog>(
                QStringLiteral("Opening %1\u2026").arg(QFileInfo(QString::fromStdString(fileName)).fileName()),
                QStringLiteral("Cancel"), 0, 1000, &window);
            shown->setObjectName(QStringLiteral("OpeningRun"));
            shown->setWindowTitle(QStringLiteral("Orbelin"));
            shown->setWindowModality(Qt::WindowModal);
            shown->setMinimumDuration(0);
            shown->setAutoReset(false);
        }
        // Setting the value of a modal progress dialog lets the window
        // answer, Cancel included.
        shown->setValue(static_cast<int>(done * 1000 / total));
        return !shown->wasCanceled();
    });
}

void RunControl::OpenRunChosen(const std::string& fileName) {
    Guard([&] {
        ReturnToPresent();
        if (!History()) throw OutputError(historyFailure);
        // The run is read into a history of its own, so that a run file that
        // fails or an opening that is cancelled leaves this window's run as
        // it was.
        auto opened = std::make_unique<RunHistory>(stepEngine, RunHistory::DefaultFolder());
        opened->setFrameInterval(historyFrameSeconds);
        try {
            ImportWithProgress(*opened, fileName);
        } catch (const RunFileCancelled&) {
            return;
        }
        if (opened->lastStep() > INT32_MAX)
            throw RunFileError("'" + fileName + "' holds more steps than the window counts");
        history = std::move(opened);
        ForgetTrail();
        undoPresent.reset();
        w.Undo1->setEnabled(false);
        glance.Clear();
        RunHistory* h = history.get();
        const StructureState last = h->StateAt(h->lastStep());
        TakeModelOf(last);
        // No file holds this structure: Save asks for a name, and the
        // closing question asks about it.
        document.TakeRunTitle(fileName, h->lastStep());
        state.CurrentFileStamp = FileStamp{};
        state.FigureMode = false;
        AllowRuns(true);
        ShowModel();
        document.ShowCommentary();
        KeepUnsavedNote();
        TimelineClick();
    });
}
