// A movie of the window's run, made from the Timeline window: the steps come
// from the run history, rebuilt exactly as the timeline shows them, and go
// through the command line's movie loop.
#include <QFileInfo>

#include <algorithm>

#include "ui/file_dialog_start.h"
#include "ui/movie_dialog.h"
#include "ui/movie_export.h"
#include "ui/movie_writer.h"
#include "ui/run_control.h"
#include "ui/timeline_window.h"
#include "ui/view_control.h"

namespace {

// Until chosen otherwise, a movie of a long run lasts about as long as its
// playback: at most this many frames.
constexpr long long DefaultFrames = 500;

} // namespace

void RunControl::ExportMovieClick() {
    QWidget* over = timeline ? static_cast<QWidget*>(timeline) : &window;
    RunGuarded(dialogs, over, [&] {
        if (!state.Stopped || state.FigureMode) return;
        if (!history || history->empty()) {
            dialogs.inform(over, QStringLiteral("The timeline holds no run yet: a movie shows the steps of a run."));
            return;
        }
        const long long first = history->firstStep(), last = history->lastStep();
        MovieChoice initial;
        initial.from = first;
        initial.to = last;
        initial.every = std::max((last - first + DefaultFrames) / DefaultFrames, 1LL);
        // The drawing area's size, even for MP4 and WebM.
        const QSize area = viewControl.canvas().image.size();
        initial.size = area.isEmpty() ? QSize(DefaultPictureWidth, DefaultPictureHeight)
                                      : QSize(std::max(area.width() & ~1, 2), std::max(area.height() & ~1, 2));
        MovieDialog choices(over, first, last, initial);
        if (!dialogs.runModal(choices)) return;
        const MovieChoice chosen = choices.choice();
        const QString name = dialogs.saveMovieName(over, MovieDialogStart(state.CurrentFileName));
        if (name.isEmpty()) return;

        MovieShot shot;
        shot.fileName = MovieFileName(name);
        shot.from = chosen.from - first;
        shot.to = chosen.to - first;
        shot.every = chosen.every;
        shot.fps = chosen.fps;
        shot.size = chosen.size;
        shot.view = viewControl.PictureViewOfSize(chosen.size);
        shot.font = viewControl.canvas().font;
        shot.trails = viewControl.trail().length();
        // The kept steps of the window's run are all its steps.
        RunHistory& run = *history;
        const MovieSteps steps{last - first + 1, [&run, first](long long k) { return run.StateAt(first + k); }};
        // As Export Picture, a movie made says nothing: the file is there.
        const auto progress =
            dialogs.showProgress(over, QStringLiteral("Exporting %1\u2026").arg(QFileInfo(shot.fileName).fileName()));
        WriteMovie(steps, shot, [&](long long done, long long total) { return progress->Advance(done, total); });
    });
}
