/*
 * Saves the state by replacing the locked file with a new one, returning an I/O error as text.
 */
#include "run/locked_structure_file.h"

#include <string_view>

#include "storage/file_replacing.h"
#include "storage/structure_file.h"

std::string LockedStructureFile::Write(StructureState& s) {
    try {
        FillStructureRecord(s);
        const std::string_view bytes(reinterpret_cast<const char*>(s.StructureRecord.data()), s.StructureRecord.size());
        const int fd = ReplaceFileKeepingLock(path, bytes);
        // The old lock is dropped only once the new descriptor is in hand.
        if (fd >= 0) lock.Adopt(fd);
        return {};
    } catch (const IoError& e) {
        return e.what();
    }
}
