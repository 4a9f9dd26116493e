// Sweeps in the window: the Sweep window, and a run of a sweep done again in
// the main window, compared byte for byte with the end state the sweep kept.
#include "ui/sweep_control.h"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>

#include "run/runnable_state.h"
#include "storage/structure_file.h"
#include "ui/document_control.h"
#include "ui/file_dialog_start.h"
#include "ui/run_control.h"
#include "ui/sweep_map.h"
#include "ui/sweep_window.h"
#include "ui/window_place.h"

SweepControl::SweepControl(StructureState& state, DocumentControl& document, RunControl& run, DialogProvider& dialogs,
                           QMainWindow& window)
    : state(state), document(document), run(run), dialogs(dialogs), window(window) {}

void SweepControl::OpenSweepClick() {
    QString chosen;
    Guard([&] {
        // Beside the sweep shown last, else where the structure's files are.
        const QFileInfo near(shown ? shown->sweep().folder : StructureDialogStart(state.CurrentFileName));
        const QString start = near.isDir() && !shown ? near.absoluteFilePath() : near.absolutePath();
        chosen = dialogs.openSweepFolder(&window, start);
    });
    if (!chosen.isEmpty()) OpenSweep(chosen);
}

void SweepControl::OpenSweep(const QString& folder) {
    Guard([&] {
        SweepFolderContents contents = ReadSweepFolder(folder);
        if (!shown) {
            shown = new SweepWindow(&window);
            QObject::connect(shown, &SweepWindow::runAsked, &window, [this](long long n) { RunAgain(n); });
            QObject::connect(shown, &SweepWindow::reloadAsked, &window, [this] { Reload(); });
        }
        shown->setSweep(std::move(contents));
        if (!shown->isVisible()) PlaceWindow();
        shown->show();
        shown->raise();
        shown->activateWindow();
        shown->map().setFocus(Qt::ActiveWindowFocusReason);
    });
}

void SweepControl::Reload() {
    Guard([this] {
        if (!shown) return;
        shown->setSweep(ReadSweepFolder(shown->sweep().folder));
    });
}

void SweepControl::PlaceWindow() {
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QRect frame = window.frameGeometry();
    const QSize margins = ToolFrameMargins(window, *shown);
    const QRect free = screen->availableGeometry();
    // Narrowed to the room beside the main window where that is enough for
    // a map, so that it shows beside it rather than over it.
    const int room = std::max(free.right() - frame.right(), frame.left() - free.left()) - 2 * margins.width() - 16;
    QSize size = shown->sizeHint().expandedTo(QSize(640, 560));
    if (room >= shown->minimumSizeHint().width() && room < size.width()) size.setWidth(room);
    size.setHeight(std::min(size.height(), free.height() - margins.height()));
    shown->resize(size);
    MoveBeside(window, *shown);
}

void SweepControl::RunAgain(long long n) {
    Guard([&] {
        if (!shown) return;
        if (!state.Stopped) {
            shown->showStatus(QStringLiteral("A run is in progress: run %1 runs again once it has stopped.").arg(n));
            return;
        }
        // What the comparison needs, kept: another sweep may be opened while
        // the run goes.
        const SweepFolderContents& sweep = shown->sweep();
        const auto found = sweep.rows.find(n);
        if (found == sweep.rows.end()) {
            shown->showStatus(QStringLiteral("Run %1 is not done: the sweep has no row for it yet.").arg(n));
            return;
        }
        const SweepRow row = found->second;
        const long long steps = sweep.steps;
        const QString described = sweep.Describe(n);
        const QString stateFile = sweep.StateFile(n);
        const QString folder = sweep.folder;
        if (steps > INT32_MAX)
            throw OrbelinError(QStringLiteral("Run %1 takes %2 steps, more than the window counts.").arg(n).arg(steps).toStdString());
        // A folder whose values cannot be set up is refused before anything changes.
        StructureState trial = state;
        SetUpSweepRun(sweep, n, trial);
        // The package runs no sweep from NaN or an infinity; such a base is
        // no sweep's.
        if (const std::string why = WhyNotRunnable(trial); !why.empty())
            throw OrbelinError("Cannot run from this state: " + why);

        run.ReturnToPresent();
        if (!document.LeaveDocument()) return;
        // The cell's start, as the package sets it up, is the structure now;
        // no file holds it.
        SetUpSweepRun(sweep, n, state);
        state.FigureMode = false;
        const QString source = QStringLiteral("%1 run %2").arg(QFileInfo(folder).fileName(), QString::number(n));
        document.TakeUnsavedStructure(source);
        // The run shows in the main window, which takes the keys: Esc stops it.
        window.raise();
        window.activateWindow();
        shown->showStatus(QStringLiteral("Run %1 (%2) runs again in the main window\u2026").arg(QString::number(n), described));
        const RunOutcome outcome = run.RunFor(steps);
        document.TakeRunTitle(source, state.StepCount);
        run.KeepUnsavedNote();

        const long long done = state.StepCount;
        const bool faulted = outcome.end == RunEnd::Fault;
        if (!faulted && done < steps) {
            const QString said = QStringLiteral("Run %1 was stopped at step %2 of %3: it was not compared with the sweep's.")
                                     .arg(n)
                                     .arg(done)
                                     .arg(steps);
            shown->showStatus(said);
            run.ShowStatus(said);
            return;
        }
        QStringList differences;
        const QString fault = faulted ? QString::fromStdString(outcome.fault) : QString();
        // The package adds why a range constant faults; the fault is the same.
        const bool sameFault = fault.isEmpty() ? row.fault.isEmpty() : row.fault.startsWith(fault);
        if (done != row.steps || !sameFault)
            differences << QStringLiteral("it ran %1 steps%2, the sweep's run %3%4")
                               .arg(QString::number(done),
                                    fault.isEmpty() ? QString() : QStringLiteral(" to a fault (%1)").arg(fault),
                                    QString::number(row.steps),
                                    row.fault.isEmpty() ? QString() : QStringLiteral(" to a fault (%1)").arg(row.fault));
        StructureState end = state;
        FillStructureRecord(end);
        const QString digest = StateDigest(end.StructureRecord);
        if (digest != row.digest)
            differences << QStringLiteral("its end state's digest is %1, the sweep's %2").arg(digest, row.digest);
        bool missing = false;
        QString checked = QStringLiteral("the row's digest; %1.orbl is not there").arg(n);
        try {
            const QByteArray kept = ReadFolderFile(folder, QFileInfo(stateFile).fileName(), &missing);
            if (!missing) {
                const QByteArray ran(reinterpret_cast<const char*>(end.StructureRecord.data()), StructureRecordSize);
                if (kept != ran) differences << QStringLiteral("its end state is not the bytes of %1.orbl").arg(n);
                checked = QStringLiteral("the row's digest and %1.orbl").arg(n);
            }
        } catch (const SweepFolderError& e) {
            differences << QString::fromStdString(e.what());
        }
        if (differences.isEmpty()) {
            const QString said =
                QStringLiteral("Run %1 (%2) ran again: %3 steps%4, and its end state is the sweep's byte for byte (%5).")
                    .arg(QString::number(n), described, QString::number(done),
                         fault.isEmpty() ? QString() : QStringLiteral(" to the sweep's fault"), checked);
            shown->showStatus(said);
            run.ShowStatus(said);
            return;
        }
        const QString said = QStringLiteral("Run %1 (%2) did not end as the sweep's did: %3.")
                                 .arg(QString::number(n), described, differences.join(QStringLiteral("; ")));
        shown->showStatus(said);
        run.ShowStatus(said);
        dialogs.inform(&window, said);
    });
}
