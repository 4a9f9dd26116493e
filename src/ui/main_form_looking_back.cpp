// Looking back through a run from the main window: its keys for the
// timeline, what Save and Save As do while a past step is shown, the strip
// of how the run went, and the name of a structure that came from a run file.
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QStatusBar>

#include "storage/structure_file.h"
#include "ui/file_dialog_start.h"
#include "ui/locale_numbers.h"
#include "ui/main_form.h"
#include "ui/timeline_window.h"

namespace {

// How long a line in the status bar stays.
constexpr int StatusMilliseconds = 10000;
// The strip follows a run this often at most.
constexpr qint64 GlanceInterval = 500; // ms

} // namespace

void TMainForm::BuildTimelineKeys() {
    // Alt with the timeline's own keys: the view takes the arrows with Ctrl,
    // the fields and the listing take them bare.
    const struct {
        const char* name;
        const char* text;
        Qt::Key key;
    } moves[] = {
        {"TimelineFirst1", "First Step", Qt::Key_Home},    {"TimelinePrevious1", "Previous Step", Qt::Key_Left},
        {"TimelineNext1", "Next Step", Qt::Key_Right},     {"TimelineLast1", "Last Step", Qt::Key_End},
        {"TimelinePageBack1", "Page Back", Qt::Key_PageDown}, {"TimelinePageForward1", "Page Forward", Qt::Key_PageUp},
    };
    for (int move = 0; move < int(std::size(moves)); ++move) {
        auto* action = new QAction(QString::fromLatin1(moves[move].text), this);
        action->setObjectName(QString::fromLatin1(moves[move].name));
        action->setShortcut(QKeySequence(Qt::ALT | moves[move].key));
        menuShortcuts << action->shortcut();
        addAction(action);
        connect(action, &QAction::triggered, this, [this, move] { TimelineKey(move); });
        TimelineMoves << action;
    }
}

void TMainForm::TimelineKey(int move) {
    Guard([&] {
        // While a run goes the timeline only follows it.
        if (!state.Stopped || state.FigureMode) return;
        // The keys work with the timeline closed too: it opens, and the
        // keyboard stays here.
        if (!timeline || !timeline->isVisible()) OpenTimeline(false);
        timeline->Go(static_cast<TimelineWindow::Move>(move));
    });
}

void TMainForm::ShowStatus(const QString& text) {
    // The bar shows only while it has something to say.
    QStatusBar* bar = statusBar();
    if (!bar->property("hidesWhenEmpty").toBool()) {
        bar->setProperty("hidesWhenEmpty", true);
        bar->setObjectName(QStringLiteral("StatusBar"));
        connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& message) {
            if (message.isEmpty()) bar->hide();
        });
    }
    bar->show();
    bar->showMessage(text, StatusMilliseconds);
}

void TMainForm::SayWhySaveWaits() {
    ShowStatus(QStringLiteral("Save waits while step %1 of the past is shown: End returns to the present, "
                              "Continue from here (Alt+C) takes the run up from this step, "
                              "Save As saves this step as a new file.")
                   .arg(state.StepCount));
}

void TMainForm::SaveShownStepAs() {
    QString chosen;
    Guard([&] { chosen = dialogs.saveFileName(this, StructureDialogStart(state.CurrentFileName)); });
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

void TMainForm::ShowGlance(bool now) {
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

void TMainForm::TakeRunTitle(const std::string& runFile, long long step) {
    runFileShown = runFile;
    const QString title = QStringLiteral("%1, step %2")
                              .arg(QFileInfo(QString::fromLocal8Bit(runFile.c_str())).fileName())
                              .arg(step);
    runTitle = title.toLocal8Bit().toStdString();
    state.CurrentFileName = runTitle;
    FName->setText(title);
}

void TMainForm::FollowRunTitle() {
    if (ShowsRunTitle()) TakeRunTitle(runFileShown, state.StepCount);
}
