#pragma once
// The structure file a run writes its state to (orbelin-replay's OUT),
// locked from before the run's first write to its end: each rewrite puts a
// new file, locked before it has its name, in the old one's place, so a save
// is atomic and a second run never gets in between.

#include <string>

#include "model/global.h"
#include "run/output_file.h"

class LockedStructureFile {
public:
    // Opens and locks `path` (created when missing). Throws OutputError.
    explicit LockedStructureFile(const std::string& path) : path(path), lock(path) {}

    // Saves the state of `s` as the whole file; "" or the reason it failed.
    std::string Write(StructureState& s);

    // Whether the file was missing before.
    bool created() const { return lock.created(); }

    const std::string path;

private:
    LockedOutput lock;
};
