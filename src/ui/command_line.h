#pragma once
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

#include "view/picture.h"

// A picture or a movie made from a file without the window (--picture,
// --movie).
struct ExportRequest {
    enum class Kind { None, Picture, Movie } kind = Kind::None;
    QString input;                 // a structure file (.orbl) or a run file (.orbr)
    std::optional<long long> step; // the run's step to show (a picture of a run file); the last when none
    QString output;                // the file to write; "-" for standard output (a picture)
    QSize size{DefaultPictureWidth, DefaultPictureHeight};
    PictureView view;
    int trails = 0;                // kept steps a particle's trail reaches back; 0 = none
    long long every = 1;           // a movie shows every this-many-th kept step
    double fps = 25;               // movie frames per second
    std::optional<bool> taons;     // particle kind for the colours of a structure file (--kind)
};

// What the command line asks for. The program takes at most one structure
// file to open; --help and --version answer and end the program.
struct CommandLine {
    bool exit = false;  // end at once with exitCode, opening no window
    int exitCode = 0;
    QString output;     // for standard output (help, version)
    QString error;      // one line for standard error
    QString fileName;   // the structure file to open; empty for none
    // Where fileName stands in the arguments (0 for none), so the caller can
    // take the name's own bytes: one that is not valid UTF-8 does not
    // survive the way through text.
    int fileArgument = 0;
    ExportRequest exportRequest; // kind None: open the window
};

// Reads --view's text: comma-separated teta=, psi=, phi= (radians),
// scale=, panx=, pany=, centerx=, centery= (pixels) and numbers=on|off.
// Throws OrbelinError.
PictureView ParseView(const QString& text);

// `arguments` includes the program's own name first.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& version);
