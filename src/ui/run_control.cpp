// Run control: the Go button, its run through the one run loop, the run
// lights and what a run locks.
#include "ui/run_control.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "model/errors.h"
#include "model/fast_step.h"
#include "run/run_loop.h"
#include "run/runnable_state.h"
#include "ui/model_panel.h"
#include "ui/shape_circle.h"
#include "ui/string_grid.h"
#include "ui/timeline_window.h"
#include "ui/view_control.h"

RunControl::RunControl(StructureState& state, const Widgets& widgets, ModelPanel& panel, ViewControl& viewControl,
                       DocumentControl& document, DialogProvider& dialogs, QMainWindow& window)
    : state(state), w(widgets), panel(panel), viewControl(viewControl), document(document), dialogs(dialogs),
      window(window), stepEngine(&FastIntegrationStep) {}

RunControl::~RunControl() {
    // The timeline would tell a window half taken apart that it has closed.
    if (timeline) {
        timeline->disconnect(&window);
        delete timeline;
    }
}

void RunControl::AllowRuns(bool allowed) { w.Go->setEnabled(allowed); }

void RunControl::ShowIdleLook() {
    w.Go->setIcon(window.style()->standardIcon(QStyle::SP_DialogOkButton));
    w.Go->setText(QStringLiteral("Go"));
    w.Go->setDefault(true);
    w.ShapeRed->setBrushColor(QColor(128, 0, 0));
    w.ShapeLime->setBrushColor(QColor(0, 255, 0));
}

void RunControl::ShowRunningLook() {
    w.Go->setIcon(window.style()->standardIcon(QStyle::SP_DialogCancelButton));
    w.Go->setText(QStringLiteral("Stop"));
    w.Go->setDefault(false);
    w.ShapeRed->setBrushColor(QColor(255, 0, 0));
    w.ShapeLime->setBrushColor(QColor(0, 128, 0));
}

void RunControl::EnableShowImages(bool enabled) {
    w.Images->setEnabled(enabled);
    // Its commands' shortcuts follow the submenu.
    w.Daons1->setEnabled(enabled);
    w.Spiral1->setEnabled(enabled);
}

namespace {

// Why the window does not start a run from `s`: the run rule's reason (NaN or
// an infinity in dt, a constant or a present particle), where the run would
// go on with numbers that mean nothing. Where its first step meets an
// arithmetic fault instead, the run starts and ends with that fault's report,
// as any run does.
std::string WhyNotStart(const StructureState& s, RunControl::StepEngine step) {
    const std::string why = WhyNotRunnable(s);
    if (why.empty()) return why;
    StructureState trial = s;
    try {
        step(trial);
    } catch (const ArithmeticFault&) {
        return {};
    }
    return why;
}

} // namespace

void RunControl::GoClick() {
    Guard([this] {
        // While a past step is shown, Go's place is "Continue from here".
        if (AwayFromPresent()) {
            ContinueFromHereClick();
            return;
        }
        if (!state.Stopped) {
            // Pressed again during the run's event processing: the loop ends
            // after this step. The timeline is free at once, for the keys
            // handled in the same events as this press.
            ShowIdleLook();
            state.Stopped = true;
            EnableShowImages(true);
            RecordRunEnd();
            return;
        }
        // The run goes with the dt the field shows.
        panel.TakeEditDT();
        if (const std::string why = WhyNotStart(state, stepEngine); !why.empty())
            throw OrbelinError("Cannot run from this state: " + why);
        const RunOutcome outcome = RunFor(std::numeric_limits<long long>::max()); // until Stopped
        if (outcome.end == RunEnd::Fault) throw ArithmeticFault(outcome.cause);
    });
}

namespace {

// The listing's cells take every step's values, but the grid is painted at
// most this often (20 times a second): painting it costs a few steps, and
// numbers that change faster cannot be read anyway.
constexpr qint64 ListingPaintInterval = 50; // ms

// Holds the grid's painting back between two intervals and lets it paint
// again, with its newest texts, when the run ends.
class ListingPaintThrottle {
public:
    explicit ListingPaintThrottle(QWidget* grid) : grid(grid) { clock.start(); }
    ~ListingPaintThrottle() { grid->setUpdatesEnabled(true); }
    void BeforeEvents() {
        const bool due = clock.elapsed() >= ListingPaintInterval;
        if (due) clock.restart();
        if (grid->updatesEnabled() != due) grid->setUpdatesEnabled(due);
    }

private:
    QWidget* grid;
    QElapsedTimer clock;
};

} // namespace

// The window's part of each step of the one run loop: the run history, the
// step count, the picture and the listing.
class RunControl::WindowSteps final : public RunObserver {
public:
    explicit WindowSteps(RunControl& control) : control(control) {}
    bool Begin(StructureState&, long long) override { return true; }
    bool BeforeStep(StructureState&, long long step) override {
        control.RecordBeforeStep(Count(step));
        return true;
    }
    bool AfterStep(StructureState& s, long long step) override {
        const std::int32_t count = Count(step);
        s.StepCount = count;
        control.RecordAfterStep(count);
        if (s.ShowTime) control.panel.ShowStepCount(count);
        control.TrailTo(count);
        control.viewControl.ShowStructure();
        if (control.panel.ListingFollowsRun()) control.panel.FillListing();
        return true;
    }
    bool Finish(StructureState&, long long, RunEnd) override { return true; }

private:
    // The window's step count is 32 bits and wraps around, as it always has.
    static std::int32_t Count(long long step) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(step)); }
    RunControl& control;
};

void RunControl::RunLoop(std::int32_t count) {
    const RunOutcome outcome = RunWindowSteps(count, std::numeric_limits<long long>::max()); // until Stopped
    if (outcome.end == RunEnd::Fault) throw ArithmeticFault(outcome.cause);
}

RunOutcome RunControl::RunFor(long long steps) {
    ShowRunningLook();
    state.Stopped = false;
    EnableShowImages(false);
    RecordRunStart();
    // However the run ends (its steps done, Stop, a fault, an error), the
    // window is idle again before anything is reported.
    const auto ended = [this] {
        RecordRunEnd();
        ShowIdleLook();
        state.Stopped = true;
        EnableShowImages(true);
        if (closeWhenStopped) QTimer::singleShot(0, &window, &QWidget::close);
    };
    RunOutcome outcome;
    try {
        outcome = RunWindowSteps(state.StepCount, steps);
    } catch (...) {
        ended();
        throw;
    }
    ended();
    return outcome;
}

RunOutcome RunControl::RunWindowSteps(std::int32_t count, long long stepsToDo) {
    WindowSteps steps(*this);
    ListingPaintThrottle listingPaint(&panel.Listing());
    RunPlan plan;
    plan.steps = stepsToDo;
    plan.firstStep = count;
    plan.step = stepEngine;
    plan.observers.push_back(&steps);
    plan.poll = std::chrono::milliseconds(0);
    plan.keepGoing = [&] {
        listingPaint.BeforeEvents();
        // Paints this step and runs every waiting handler, a second Go included.
        QCoreApplication::processEvents();
        return !state.Stopped;
    };
    return RunSteps(state, plan);
}
