#pragma once
// The one movie loop: the command line's movies of run files and the
// timeline's movies of the window's run are made here, each frame the
// picture of a kept step as the renderer draws it.

#include <QFont>
#include <QSize>
#include <QString>
#include <functional>

#include "model/global.h"
#include "view/picture.h"

// A run's kept steps as a movie takes them: `count` of them, the state of
// the k-th (0 <= k < count) given by `state`, asked for in increasing k.
// It may throw; the movie then fails.
struct MovieSteps {
    long long count = 0;
    std::function<StructureState(long long k)> state;
};

// What a movie shows of the kept steps, and how.
struct MovieShot {
    QString fileName;           // .mp4, .webm, .gif or .mkv; .png for numbered pictures
    long long from = 0;         // the first kept step shown
    long long to = -1;          // the last one that may be shown; -1 for the last of all
    long long every = 1;        // every this-many-th kept step from `from`
    double fps = 25;            // frames per second
    QSize size{DefaultPictureWidth, DefaultPictureHeight};
    PictureView view;
    QFont font;                 // the point numbers' face
    int trails = 0;             // kept steps a particle's trail reaches back; 0 = none
};

// Told after each movie frame: frames done and frames in all. Returning false
// abandons the movie.
using MovieProgress = std::function<bool(long long done, long long total)>;

// Frames in the movie `shot` makes of `count` kept steps.
long long MovieFrames(long long count, const MovieShot& shot);

// Writes the movie. A trail may reach back before `from`. Nothing is left
// behind when it fails or is abandoned (it then returns false), and an
// earlier file of that name stays as it was. Throws OrbelinError and what
// `steps` throws.
bool WriteMovie(const MovieSteps& steps, const MovieShot& shot, const MovieProgress& progress = {});
