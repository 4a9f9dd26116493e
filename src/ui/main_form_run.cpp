// Run control: the Go button, its run loop and the run indicators.
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "ui/drawing_widget.h"
#include "ui/main_form.h"
#include "ui/string_grid.h"

void TMainForm::GoClick() {
    Guard([this] {
        // While a past step is shown, Go's place is "Continue from here".
        if (run.AwayFromPresent()) {
            run.ContinueFromHereClick();
            return;
        }
        if (!state.Stopped) {
            // Pressed again during the run's event processing: the loop ends
            // after this step. The timeline is free at once, for the keys
            // handled in the same events as this press.
            run.ShowIdleLook();
            state.Stopped = true;
            run.EnableShowImages(true);
            run.RecordRunEnd();
            return;
        }
        // The run goes with the dt the field shows.
        panel.TakeEditDT();
        run.ShowRunningLook();
        state.Stopped = false;
        run.EnableShowImages(false);
        run.RecordRunStart();
        try {
            RunLoop(state.StepCount);
        } catch (...) {
            run.RecordRunEnd();
            // A fault ended the run: back to idle before it is reported.
            run.ShowIdleLook();
            state.Stopped = true;
            run.EnableShowImages(true);
            if (closeWhenStopped) QTimer::singleShot(0, this, &QWidget::close);
            throw;
        }
        run.RecordRunEnd();
        if (closeWhenStopped) QTimer::singleShot(0, this, &QWidget::close);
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

void TMainForm::RunLoop(std::int32_t count) {
    ListingPaintThrottle listingPaint(&panel.Listing());
    for (;;) {
        run.RecordBeforeStep(count);
        count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
        run.stepEngineInUse()(state);
        state.StepCount = count;
        run.RecordAfterStep(count);
        if (state.ShowTime) panel.ShowStepCount(count);
        viewControl.ShowStructure();
        if (panel.ListingFollowsRun()) panel.FillListing();
        listingPaint.BeforeEvents();
        // Paints this step and runs every waiting handler, a second Go included.
        QCoreApplication::processEvents();
        if (state.Stopped) return;
    }
}
