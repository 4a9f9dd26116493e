/*
 * Turns one export request into a PNG picture or a movie with no window open. RunExport chooses
 * the path and turns the result into an exit status. Both paths decide by the input name's suffix
 * whether it is a run file; a picture can also come from a structure file, a movie cannot. A
 * picture gathers its frame and the trail before it, then draws once, while a movie hands
 * WriteMovie a way to fetch frames by index. Signals only set a flag, which the movie's progress
 * callback reads.
 */
#include "ui/offscreen_export.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <unistd.h>

#include "model/errors.h"
#include "run/run_file_reader.h"
#include "storage/structure_file.h"
#include "ui/movie_writer.h"
#include "ui/picture_export.h"
#include "ui/window_look.h"
#include "view/picture.h"

namespace {

bool IsRunFile(const QString& name) { return QFileInfo(name).suffix().compare(QLatin1String("orbr"), Qt::CaseInsensitive) == 0; }

std::string Bytes(const QString& name) { return QFile::encodeName(name).toStdString(); }

// The point numbers' face: the window's own.
QFont PictureFont() { return WindowFont(); }

// The frame of `reader` kept at `step`, found by bisection: a run keeps its
// frames in the order of their steps. Of two frames of one step (a change
// of the switches) the later one, which the run went on from.
long long FrameAtStep(const RunFileReader& reader, long long step) {
    long long low = 0, high = reader.frameCount(); // the first frame past `step` lies in [low, high]
    // Steps 0, 5, 5, 9 searched for 5: low goes from 0 to 3, high from 4 to 3, and frame 2, the
    // later of the two, is returned.
    while (low < high) {
        const long long middle = low + (high - low) / 2;
        if (reader.frame(middle).step <= step) low = middle + 1;
        else high = middle;
    }
    // low is 0 when no frame is at or before `step`; testing that first keeps frame(-1) from being
    // read.
    if (low == 0 || reader.frame(low - 1).step != step)
        throw OrbelinError("The run file " + reader.path() + " keeps no frame of step " + std::to_string(step) + ".");
    return low - 1;
}

// Keeps frames `from`..`to` of the run in `trails`, and returns frame `to`.
StructureState Remember(const RunFileReader& reader, long long from, long long to, TrailHistory& trails) {
    StructureState state;
    // `from` is negative when the run has fewer earlier frames than the trail asks for: frame 2
    // with 5 trails gives -3, so the loop starts at 0.
    for (long long k = std::max(from, 0LL); k <= to; ++k) {
        state = reader.structure(k);
        trails.Keep(state);
    }
    return state;
}

void CheckFrames(const RunFileReader& reader) {
    // Without this, the last frame's index would come out as -1.
    if (reader.frameCount() == 0) throw OrbelinError("The run file " + reader.path() + " holds no frame yet.");
}

// This type is one a signal handler may write while the program reads it.
volatile std::sig_atomic_t stopAsked = 0;
void AskStop(int) { stopAsked = 1; }

} // namespace

QImage RequestedPicture(const ExportRequest& request) {
    TrailHistory trails(request.trails);
    StructureState state;
    if (IsRunFile(request.input)) {
        const RunFileReader reader(Bytes(request.input));
        CheckFrames(reader);
        const long long k = request.step ? FrameAtStep(reader, *request.step) : reader.frameCount() - 1;
        // The trail's frames come before the one drawn: 3 trails at frame 10 keep frames 7 to 10.
        state = Remember(reader, k - request.trails, k, trails);
    } else {
        try {
            ReadStructureFileOrFail(state, Bytes(request.input));
        } catch (const IoError& e) {
            throw OrbelinError("The structure file " + Bytes(request.input) + " could not be read: " + e.what());
        }
        LoadStructureRecord(state);
        // Set after the record is loaded, so that the request's value is the one drawn.
        if (request.taons) state.Switches.Zivuzudu = *request.taons;
        trails.Keep(state);
    }
    return StructurePicture(state, request.view, request.size, PictureFont(), &trails);
}

bool ExportMovie(const ExportRequest& request, const MovieProgress& progress) {
    if (!IsRunFile(request.input))
        throw OrbelinError("A movie is made of a run file (.orbr), not of " + Bytes(request.input) + ".");
    MovieShot shot;
    shot.fileName = MovieFileName(request.output);
    const bool pictures = QFileInfo(shot.fileName).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    if (!pictures) MovieFormatOf(shot.fileName);
    const RunFileReader reader(Bytes(request.input));
    CheckFrames(reader);
    shot.every = request.every;
    shot.fps = request.fps;
    shot.size = request.size;
    shot.view = request.view;
    shot.font = PictureFont();
    shot.trails = request.trails;
    // The callback borrows `reader`, which lives until WriteMovie returns.
    return WriteMovie({reader.frameCount(), [&](long long k) { return reader.structure(k); }}, shot, progress);
}

int RunExport(const ExportRequest& request) {
    try {
        if (request.kind == ExportRequest::Kind::Picture) {
            const QImage picture = RequestedPicture(request);
            if (request.output == QLatin1String("-")) {
                QFile out;
                if (!out.open(stdout, QIODevice::WriteOnly) || !QImageWriter(&out, "png").write(picture))
                    throw OrbelinError("The picture could not be written to standard output.");
            } else {
                SavePicture(picture, PictureFileName(request.output));
            }
            return 0;
        }
        // Ctrl+C or a kill ends the movie cleanly, leaving no partial file.
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, AskStop);
        const bool showProgress = ::isatty(STDERR_FILENO) != 0;
        const bool done = ExportMovie(request, [&](long long frame, long long total) {
            if (showProgress) std::fprintf(stderr, "\rFrame %lld of %lld", frame, total);
            // False asks for a stop, and ExportMovie then returns false.
            return stopAsked == 0;
        });
        if (showProgress) std::fprintf(stderr, "\n");
        if (!done) {
            std::fprintf(stderr, "orbelin: The movie was stopped; no file was written.\n");
            // 128 plus SIGINT's 2, the shell's convention; all three signals end here.
            return 130;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbelin: %s\n", QString::fromStdString(e.what()).simplified().toLocal8Bit().constData());
        return 1;
    }
}
