// The window's timeline: every run of the window is kept in a run history,
// and the Timeline window shows any of its steps in the main window (picture,
// listing, fields, step count) until the user returns to the present or
// continues from the step shown.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <QFileInfo>

#include <algorithm>

#include "run/output_file.h"
#include "run/run_file_reader.h"
#include "run/run_history.h"
#include "storage/file_stamp.h"
#include "ui/file_dialog_start.h"
#include "ui/locale_numbers.h"
#include "ui/main_form.h"
#include "ui/shape_circle.h"
#include "ui/timeline_window.h"
#include "ui/window_place.h"
#include "view/rendering.h"

TMainForm::~TMainForm() {
    // The timeline would tell a window half taken apart that it has closed.
    if (timeline) {
        timeline->disconnect(this);
        delete timeline;
    }
}

void TMainForm::BuildTimelineCommands() {
    Timeline1 = new QAction(QStringLiteral("Timeline"), this);
    Timeline1->setObjectName(QStringLiteral("Timeline1"));
    Timeline1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    menuShortcuts << Timeline1->shortcut();
    ViewMenu->addAction(Timeline1);
    connect(Timeline1, &QAction::triggered, this, &TMainForm::TimelineClick);

    OpenRun1 = new QAction(QString::fromUtf8("Open Run\u2026"), this);
    OpenRun1->setObjectName(QStringLiteral("OpenRun1"));
    FileMenu->insertAction(Save1, OpenRun1);
    connect(OpenRun1, &QAction::triggered, this, &TMainForm::OpenRunClick);

    EditMenu = new QMenu(QStringLiteral("Edit"), this);
    EditMenu->setObjectName(QStringLiteral("Edit1"));
    menuBar()->insertMenu(ViewMenu->menuAction(), EditMenu);
    Undo1 = EditMenu->addAction(QStringLiteral("Undo"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    menuShortcuts << Undo1->shortcut();
    Undo1->setEnabled(false);
    connect(Undo1, &QAction::triggered, this, &TMainForm::UndoClick);

    // Go's place while a past step is shown, in the window's font: on two
    // lines, up over the run lights, which have nothing to say then.
    ContinueHere = new QPushButton(QStringLiteral("Continue\nfrom here"), Go->parentWidget());
    ContinueHere->setObjectName(QStringLiteral("ContinueHere"));
    const int top = std::min(ShapeLime->y(), ShapeRed->y());
    ContinueHere->setGeometry(QRect(QPoint(Go->x(), top), Go->geometry().bottomRight()));
    ContinueHere->hide();
    BuildTimelineKeys();
    connect(ContinueHere, &QPushButton::clicked, this, &TMainForm::ContinueFromHereClick);
}

long long TMainForm::PresentStep() const { return present ? present->StepCount : state.StepCount; }

RunHistory* TMainForm::History() {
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

void TMainForm::HistoryFailed() {
    if (history) historyFailure = history->failure();
    if (historyFailure.empty()) historyFailure = "the run history failed";
    history.reset();
}

void TMainForm::RecordRunStart() {
    if (timeline) timeline->setRunning(true);
    // From here on the run may differ from what the strip has seen.
    glance.ForgetFrom(state.StepCount);
    RunHistory* h = History();
    if (h && !h->Begin(state, state.StepCount)) HistoryFailed();
    KeepUnsavedNote();
}

void TMainForm::RecordBeforeStep(long long step) {
    if (history && !history->BeforeStep(state, step)) HistoryFailed();
}

void TMainForm::RecordAfterStep(long long step) {
    if (history && !history->AfterStep(state, step)) HistoryFailed();
    // The continued run has gone on: the continue is for good.
    if (undoPresent) {
        undoPresent.reset();
        Undo1->setEnabled(false);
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

void TMainForm::RecordRunEnd() {
    if (history && !history->Finish(state, state.StepCount, RunEnd::Interrupted)) HistoryFailed();
    SayHistoryState();
    if (!timeline) return;
    timeline->setRunning(false);
    ShowTimelineRange();
}

void TMainForm::ForgetRun() {
    if (history) history->Clear();
    glance.Clear();
    undoPresent.reset();
    Undo1->setEnabled(false);
    KeepUnsavedNote();
    if (timeline) ShowTimelineRange();
}

void TMainForm::ShowTimelineRange() {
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

void TMainForm::ShowReplacedSteps() {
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

void TMainForm::ShowTimeOfStep() {
    if (!timeline) return;
    const Real time = static_cast<Real>(state.StepCount) * state.Dt;
    timeline->setTimeText(QStringLiteral("Time %1").arg(RealText(time)));
}

void TMainForm::TimelineClick() {
    Guard([this] { OpenTimeline(true); });
}

void TMainForm::OpenTimeline(bool takeFocus) {
    if (!timeline) {
        timeline = new TimelineWindow(this);
        connect(timeline, &TimelineWindow::stepChosen, this, &TMainForm::ShowStep);
        connect(timeline, &TimelineWindow::continueAsked, this, &TMainForm::ContinueFromHereClick);
        // Ctrl+Z takes a continue back from the timeline too.
        timeline->addAction(Undo1);
        // Enter there is Enter here: Go, or Continue from here in its place.
        connect(timeline, &TimelineWindow::goAsked, this, [this] {
            if (state.Stopped && Go->isEnabled()) GoClick();
        });
        // Without the timeline there is no End: the present comes back.
        connect(timeline, &TimelineWindow::hidden, this, [this] { Guard([this] { ReturnToPresent(); }); });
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

void TMainForm::PlaceTimeline() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    // The timeline's frame is not known before it shows; the main window's
    // margins are the desktop's for both.
    const QRect frame = frameGeometry();
    // Once the timeline has been framed, its own margins are known.
    const QSize ownMargins = timeline->frameGeometry().size() - timeline->geometry().size();
    QSize margins = ownMargins.isEmpty() ? frame.size() - geometry().size() : ownMargins;
    // Scaled, the margins are whole logical pixels rounded from the frame's
    // own: a spare pixel keeps its edge on the screen.
    if (devicePixelRatioF() != 1) margins += QSize(1, 1);
    // Beside the main window, which keeps its own layout.
    timeline->move(PlaceBeside(frame, timeline->size() + margins, screen->availableGeometry()));
}

void TMainForm::ShowStep(long long step) {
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
            TakeEditDT();
            present = std::make_unique<StructureState>(state);
            presentTimeText = LTime->text();
            ShowPastLook(true);
        }
        TakeModelOf(shown);
        ShowModel();
        ShowReplacedSteps();
    });
}

void TMainForm::TakeModelOf(const StructureState& from) {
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

void TMainForm::ShowModel() {
    // The switches' boxes keep the model's switches in step as they toggle.
    const ModelSwitches sw = state.Switches;
    (sw.Zivuzudu ? Zivuzudu : Ruzezizive)->setChecked(true);
    CheckBox1->setChecked(sw.pe_off);
    CheckBox2->setChecked(sw.pes1_off);
    CheckBox3->setChecked(sw.pes2_off);
    CheckBox4->setChecked(sw.power_pe);
    Blockade->setChecked(sw.blockade);
    ShowParameterFields();
    FillListing();
    DrawStructure(state, view, picture);
    PictureChanged();
    ShowStepCount(state.StepCount);
    ShowTimeOfStep();
}

void TMainForm::ShowPastLook(bool past) {
    for (QLineEdit* field : {EditDT, EditA1, EditB1, EditA2, EditB2, EditC2, EditD2, EditA3, EditB3, EditC3, EditD3})
        field->setReadOnly(past);
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{CheckBox1, CheckBox2, CheckBox3, CheckBox4,
                                                                       Blockade, Zivuzudu, Ruzezizive})
        box->setEnabled(!past);
    // Nothing replaces or saves the structure while the present waits.
    // Save says why it waits; Save As saves the step shown as a new file.
    for (QAction* command : {New1, Open1, OpenRun1}) command->setEnabled(!past);
    EnableShowImages(!past);
    Go->setVisible(!past);
    ShapeLime->setVisible(!past);
    ShapeRed->setVisible(!past);
    ContinueHere->setVisible(past);
}

void TMainForm::ReturnToPresent() {
    if (!present) return;
    const QString timeText = presentTimeText;
    TakeModelOf(*present);
    present.reset();
    ShowPastLook(false);
    ShowModel();
    // The step count shows what it showed before the look back.
    LTime->setText(timeText);
    LTime->adjustSize();
    if (timeline) timeline->setPosition(PresentStep());
    ShowReplacedSteps();
}

void TMainForm::ContinueFromHereClick() {
    Guard([this] {
        if (!present || !history) return;
        auto before = std::make_unique<StructureState>(*present);
        const StructureState from = history->ContinueFrom(state.StepCount);
        TakeModelOf(from);
        // Edit > Undo brings the run back until the continued run steps.
        undoPresent = std::move(before);
        Undo1->setEnabled(true);
        // The step shown is the present now: what came after it is gone,
        // as after an undo, and the structure is what the closing question
        // compares with its file.
        present.reset();
        ShowPastLook(false);
        ShowModel();
        FollowRunTitle();
        ShowTimelineRange();
    });
}

void TMainForm::OpenRunClick() {
    QString chosen;
    Guard([&] {
        if (!state.Stopped || !LeaveDocument()) return;
        chosen = dialogs.openRunFileName(this, StructureDialogStart(state.CurrentFileName));
    });
    if (!chosen.isEmpty()) OpenRunChosen(ChosenFileBytes(chosen));
}

void TMainForm::OpenRun(const std::string& fileName) {
    bool mayOpen = false;
    Guard([&] { mayOpen = state.Stopped && LeaveDocument(); });
    if (mayOpen) OpenRunChosen(fileName);
}

void TMainForm::ImportWithProgress(RunHistory& into, const std::string& fileName) {
    // A run file this long takes more than a moment to read: its reading
    // shows how far it is, with Cancel.
    constexpr long long ProgressFrames = 20000;
    std::unique_ptr<QProgressDialog> shown;
    // Once it has closed, the keys come back to this window, also on a
    // display without a window manager.
    const auto keysBack = qScopeGuard([&] {
        if (!shown) return;
        shown.reset();
        if (isVisible() && QApplication::activeWindow() != this) activateWindow();
    });
    into.Import(fileName, [&](long long done, long long total) {
        if (total < ProgressFrames) return true;
        if (!shown) {
            shown = std::make_unique<QProgressDialog>(
                QStringLiteral("Opening %1\u2026").arg(QFileInfo(QString::fromStdString(fileName)).fileName()),
                QStringLiteral("Cancel"), 0, 1000, this);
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

void TMainForm::OpenRunChosen(const std::string& fileName) {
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
        undoPresent.reset();
        Undo1->setEnabled(false);
        glance.Clear();
        RunHistory* h = history.get();
        const StructureState last = h->StateAt(h->lastStep());
        TakeModelOf(last);
        // No file holds this structure: Save asks for a name, and the
        // closing question asks about it.
        TakeRunTitle(fileName, h->lastStep());
        state.CurrentFileStamp = FileStamp{};
        state.FigureMode = false;
        Go->setEnabled(true);
        ShowModel();
        ShowCommentary();
        KeepUnsavedNote();
        TimelineClick();
    });
}
