#pragma once
#include <QString>
#include <QStringList>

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
};

// `arguments` includes the program's own name first.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& version);
