#pragma once
#include <string>

#include "model/global.h"

// The start file names the structure file to reopen at start-up. Each user
// has their own: $ORBELIN_START_FILE when set and not empty, else
// $XDG_STATE_HOME/orbelin/Start.orbs ($XDG_STATE_HOME only when absolute,
// ~/.local/state by default). Writing it creates its folder, mode 0700.
std::string StartFilePath();

// False when the start file cannot be opened for reading; otherwise its first
// line (up to CR, LF, ^Z, end of file or 4096 bytes) goes into StartFileContent.
bool ReadStartLine(StructureState& s);

// StartFileContent := CurrentFileName, then the start file is replaced by it
// (into a regular file only; a symlink is followed as for structure
// files, so the user may keep the start file elsewhere).
// Throws IoError.
void WriteStartFile(StructureState& s);

enum class StartupOutcome { NoStartFile, NoStructureName, StructureUnreadable, StructureLoaded };

// The start-up load: FigureMode, TaonCount and FigureKind set, the start file
// read (created empty when missing) and the structure it names loaded.
// CurrentFileStamp tells whether the named file holds the structure in memory.
// Throws IoError after a failure past opening a file.
StartupOutcome StartupLoad(StructureState& s);
