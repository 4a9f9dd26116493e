#pragma once
#include <string>

#include "model/global.h"

// StructureRecord <-> state, as raw 10-byte images; reserved bytes untouched.
void FillStructureRecord(StructureState& s);
// Record -> state, then NewX.. and DisplayX.. rebuilt from the loaded arrays.
void LoadStructureRecord(StructureState& s);
// Writes StructureRecord as the whole file `name` (exactly 3784 bytes),
// atomically: a failed write leaves any earlier file intact. Throws IoError.
void WriteStructureFile(const StructureState& s, const std::string& name);
// False when `name` cannot be opened or is no regular file (a folder, pipe or
// device), StructureRecord untouched; otherwise reads its first 3784 bytes
// into StructureRecord and that file's stamp into StructureRecordSource.
// Throws IoError on a failed or short read (the record buffer is then
// unchanged).
bool ReadStructureFile(StructureState& s, const std::string& name);
// As ReadStructureFile, for a caller with no fall-back: a file that cannot
// be opened is an IoError with the system's reason ("File not found", "File
// access denied", ...); anything but a regular file is "File access denied".
void ReadStructureFileOrFail(StructureState& s, const std::string& name);
// False only when `name` plainly names nothing (no such file): a save there
// destroys nothing. True for anything present, or that cannot be looked at.
bool MayHoldData(const std::string& name);
// Reads and loads the structure file CurrentFileName; false when it cannot be
// opened. Afterwards CurrentFileStamp tells which file holds the structure in
// memory: CurrentFileName when it loaded, else none (or the absent name when
// nothing was there). Throws IoError after a failure past opening.
bool LoadCurrentFile(StructureState& s);
// Writes the structure in memory to CurrentFileName and records the file as
// the one that holds it. Throws IoError.
void SaveCurrentFile(StructureState& s);
// Whether the file `name` holds exactly the bytes the structure in memory
// would be saved as. False when it cannot be read or holds less than a record.
bool FileHoldsStructure(const StructureState& s, const std::string& name);
