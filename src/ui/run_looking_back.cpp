// Looking back through a run from the main window: its keys for the
// timeline, what Save and Save As do while a past step is shown, and the
// strip of how the run went.
#include <QAction>
#include <QMainWindow>
#include <QFileInfo>
#include <QLineEdit>
#include <QStatusBar>

#include "storage/structure_file.h"
#include "ui/file_dialog_start.h"
#include "ui/locale_numbers.h"
#include "ui/run_control.h"
#include "ui/timeline_window.h"

namespace {

// How long a line in the status bar stays.
constexpr int StatusMilliseconds = 10000;
// The strip follows a run this often at most.
constexpr qint64 GlanceInterval = 500; // ms

} // namespace

void RunControl::TimelineKey(int move) {
    Guard([&] {
        // While a run goes the timeline only follows it.
        if (!state.Stopped || state.FigureMode) return;
        // The keys work with the timeline closed too: it opens, and the
        // keyboard stays here.
        if (!timeline || !timeline->isVisible()) OpenTimeline(false);
        timeline->Go(static_cast<TimelineWindow::Move>(move));
    });
}

void RunControl::ShowStatus(const QString& text) {
    // The bar shows only while it has something to say.
    QStatusBar* bar = window.statusBar();
    if (!bar->property("hidesWhenEmpty").toBool()) {
        bar->setProperty("hidesWhenEmpty", true);
        bar->setObjectName(QStringLiteral("StatusBar"));
        QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& message) {
            if (message.isEmpty()) bar->hide();
        });
    }
    bar->show();
    bar->showMessage(text, StatusMilliseconds);
}

void RunControl::SayWhySaveWaits() {
    ShowStatus(QStringLiteral("Save waits while step %1 of the past is shown: End returns to the present, "
                              "Continue from here (Alt+C) takes the run up from this step, "
                              "Save As saves this step as a new file.")
                   .arg(state.StepCount));
}

void RunControl::SaveShownStepAs() {
    QString chosen;
    Guard([&] { chosen = dialogs.saveFileName(&window, StructureDialogStart(state.CurrentFileName)); });
    if (chosen.isEmpty()) return;
    Guard([&] {
        // The step shown goes to the new file; the present, its file and its
        // name stay as they are.
        StructureState shown = state;
        FillStructureRecord(shown);
        WriteStructureFile(shown, FileNameBytes(chosen));
        ShowStatus(QStringLiteral("Step %1 saved as %2").arg(state.StepCount).arg(QFileInfo(chosen).fileName()));
    });
}

void RunControl::ShowGlance(bool now) {
    if (!timeline || !timeline->isVisible()) return;
    if (!now && glanceShown.isValid() && glanceShown.elapsed() < GlanceInterval) return;
    glanceShown.start();
    if (!history || history->empty()) {
        glance.Clear();
    } else {
        try {
            glance.Update(
                history->frameCount(), [this](long long k) { return history->frameStep(k); },
                [this](long long k) { return history->frame(k); });
        } catch (const std::exception&) {
            // A history that cannot be read shows no strip; the run goes on.
            glance.Clear();
        }
    }
    timeline->setGlance(glance.points());
}
