#pragma once
#include <QImage>
#include <functional>

#include "ui/command_line.h"
#include "ui/movie_export.h"

// Pictures and movies made from files without the window (--picture,
// --movie), with the renderer and the view the window draws with.

// The picture `request` asks for. Throws OrbelinError (and the storage's
// and run files' errors) when its file cannot be read.
QImage RequestedPicture(const ExportRequest& request);

// Writes the movie `request` asks for: every `every`-th kept step of the run
// file, each drawn as its picture. Nothing is left behind when it fails or
// is abandoned (it then returns false). Throws OrbelinError.
bool ExportMovie(const ExportRequest& request, const MovieProgress& progress = {});

// Does what the command line asks; errors go to standard error as one line.
// Returns the program's exit status.
int RunExport(const ExportRequest& request);
