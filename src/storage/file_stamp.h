#pragma once
#include <string>

#include "model/global.h"

struct stat;

// The stamp of `name` as it is now: device, inode, size and modification
// time of the file it names (through a link). An absent file gives a stamp
// that is not present; a file that cannot be looked at (or a dangling link)
// gives the empty stamp, which matches no recorded one.
FileStamp StampOf(const std::string& name);

// The stamp from a status the system gave for the file `name`.
FileStamp StampFromStatus(const std::string& name, const struct stat& info);

// The stamp to record when no file holds the structure in memory: the absent
// stamp of `name` when nothing is there at all, else the empty stamp.
FileStamp NothingLoadedFrom(const std::string& name);

// Whether Save may write the structure in memory to CurrentFileName without
// asking: that file holds it and has not been replaced or changed since, or
// nothing is there now (after a load that found nothing, nothing may have
// been created there since).
bool CurrentFileUnchanged(const StructureState& s);

// Whether the structure in memory came from, or was last saved to, the file
// CurrentFileName (whatever happened to the file since).
bool CurrentFileHoldsStructure(const StructureState& s);
