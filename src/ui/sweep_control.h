#pragma once
#include <utility>

#include <QString>

#include "model/global.h"
#include "ui/guarded.h"

class DocumentControl;
class QMainWindow;
class RunControl;
class SweepWindow;

// The window's sweeps: File > Open Sweep... and `orbelin FOLDER` show a
// sweep's out folder in the Sweep window beside the main window, and a cell
// chosen there runs again in the main window, from the sweep's base
// structure with the cell's values and options, through the window's run,
// then says whether it ended as the sweep's run did.
class SweepControl {
public:
    SweepControl(StructureState& state, DocumentControl& document, RunControl& run, DialogProvider& dialogs,
                 QMainWindow& window);
    SweepControl(const SweepControl&) = delete;
    SweepControl& operator=(const SweepControl&) = delete;

    void OpenSweepClick();
    // Shows the sweep in `folder`; a folder that is no sweep's is reported.
    void OpenSweep(const QString& folder);
    // Runs run n of the sweep shown again in the main window, after asking
    // about unsaved work as Open does.
    void RunAgain(long long n);
    SweepWindow* sweepWindow() const { return shown; }

private:
    template <typename Handler>
    void Guard(Handler&& handler) {
        RunGuarded(dialogs, &window, std::forward<Handler>(handler));
    }
    void Reload();
    void PlaceWindow();

    StructureState& state;
    DocumentControl& document;
    RunControl& run;
    DialogProvider& dialogs;
    QMainWindow& window;
    SweepWindow* shown = nullptr; // made when a sweep is first opened
};
