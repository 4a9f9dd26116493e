/*
 * WriteMovie walks the chosen steps in rising order, feeds their states to the trail history,
 * draws one picture per frame and hands it to ffmpeg through MovieWriter or, for a .png name, to a
 * numbered sequence. Both outputs discard their work when destroyed before Finish(), so an early
 * return or an exception is all it takes to abandon a movie.
 */
#include "ui/movie_export.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "model/errors.h"
#include "ui/movie_writer.h"
#include "ui/picture_export.h"
#include "view/trails.h"

namespace {

// The pictures of a movie written as numbered PNG files, NAME-000000.png
// and on; all of them are removed again unless the sequence is finished.
class PictureSequence {
public:
    explicit PictureSequence(const QString& fileName) {
        const QFileInfo info(fileName);
        stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    }
    ~PictureSequence() {
        if (!finished)
            for (const QString& name : written) QFile::remove(name);
    }
    PictureSequence(const PictureSequence&) = delete;
    PictureSequence& operator=(const PictureSequence&) = delete;
    void Add(const QImage& picture) {
        const QString name = QStringLiteral("%1-%2.png").arg(stem).arg(written.size(), 6, 10, QLatin1Char('0'));
        // The name is noted before the file is saved, so a picture that fails halfway is removed
        // too.
        written << name;
        SavePicture(picture, name);
    }
    void Finish() { finished = true; }

private:
    QString stem;
    QStringList written;
    bool finished = false;
};

// A negative `to` means the last kept step, and one past the end is cut to it. With no steps kept
// the result is below 0, which MovieFrames turns into 0 frames.
long long LastShown(long long count, const MovieShot& shot) {
    return shot.to < 0 ? count - 1 : std::min(shot.to, count - 1);
}

} // namespace

long long MovieFrames(long long count, const MovieShot& shot) {
    const long long from = std::max(shot.from, 0LL);
    const long long last = LastShown(count, shot);
    const long long every = std::max(shot.every, 1LL);
    // With 10 steps kept, from 2, to 20 and every 3, last is 9 and the count is 7 / 3 + 1 = 3:
    // steps 2, 5 and 8.
    return last < from ? 0 : (last - from) / every + 1;
}

bool WriteMovie(const MovieSteps& steps, const MovieShot& shot, const MovieProgress& progress) {
    const bool pictures = QFileInfo(shot.fileName).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    // Called only for its exception: an extension that names no format is refused before any step
    // is read.
    if (!pictures) MovieFormatOf(shot.fileName);
    const long long total = MovieFrames(steps.count, shot);
    if (total == 0) throw OrbelinError("The movie would have no frame: the steps chosen are not kept.");
    const long long from = std::max(shot.from, 0LL);
    const long long every = std::max(shot.every, 1LL);
    std::optional<MovieWriter> movie;
    std::optional<PictureSequence> sequence;
    if (pictures) sequence.emplace(shot.fileName);
    else movie.emplace(shot.fileName, shot.size, shot.fps);
    TrailHistory trails(shot.trails);
    long long kept = -1; // the last kept step in the trails
    for (long long done = 0; done < total; ++done) {
        const long long k = from + done * every;
        // Only the steps a trail reaches are asked for; a gap starts the
        // trails afresh.
        const long long first = std::max({kept + 1, k - shot.trails, 0LL});
        // With trails of 3 and every 10, going from step 10 to 20 gives first = 17, past 11, so
        // the old trail is dropped and 17 to 20 are read. With every 1, first is kept + 1 and the
        // trail goes on unbroken.
        if (first > kept + 1) trails.Clear();
        StructureState state;
        // The loop ends on k itself, so `state` is left holding the step to draw.
        for (long long j = first; j <= k; ++j) {
            state = steps.state(j);
            trails.Keep(state);
        }
        kept = k;
        const QImage picture = StructurePicture(state, shot.view, shot.size, shot.font, &trails);
        if (movie) movie->Add(picture);
        else sequence->Add(picture);
        // Returning here skips Finish(), and the destructor of the output in use clears up, even
        // if the last frame was already added.
        if (progress && !progress(done + 1, total)) return false;
    }
    if (movie) movie->Finish();
    else sequence->Finish();
    return true;
}
