#pragma once
#include <string>

#include "model/global.h"

// The start file names the structure file to reopen at start-up.
// Path: $ORBELIN_START_FILE when set and not empty, else /var/tmp/Start.orbs.
std::string StartFilePath();

// False when the start file cannot be opened for reading; otherwise its first
// line (up to CR, ^Z or end of file) goes into StartFileContent.
bool ReadStartLine(StructureState& s);

// StartFileContent := CurrentFileName, then the start file is replaced by it
// (never written through a symlink or into anything but a regular file).
// Throws IoError.
void WriteStartFile(StructureState& s);

enum class StartupOutcome { NoStartFile, NoStructureName, StructureUnreadable, StructureLoaded };

// The start-up load: FigureMode, TaonCount and FigureKind set, the start file
// read (created empty when missing) and the structure it names loaded.
// Throws IoError after a failure past opening a file.
StartupOutcome StartupLoad(StructureState& s);
