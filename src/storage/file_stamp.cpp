/*
 * Records the identity, size and modification time of a file, so that a later save can tell
 * whether it is still the one the structure in memory belongs to. A stamp without a name means
 * unknown, while a name without `present` means that nothing was there; the comparisons rely on
 * this difference.
 */
#include "storage/file_stamp.h"

#include <cerrno>
#include <sys/stat.h>

#include "storage/file_reading.h"
#include "storage/structure_file.h"

FileStamp StampFromStatus(const std::string& name, const struct stat& info) {
    FileStamp stamp;
    stamp.name = name;
    stamp.present = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

FileStamp StampOf(const std::string& name) {
    if (name.empty() || HoldsNul(name)) return {};
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) {
        if (errno != ENOENT) return {};
        FileStamp absent;
        absent.name = name;
        return absent;
    }
    // Writes replace a link's target: that is the file to follow.
    if (S_ISLNK(info.st_mode) && ::stat(name.c_str(), &info) != 0) return {};
    return StampFromStatus(name, info);
}

FileStamp NothingLoadedFrom(const std::string& name) {
    if (MayHoldData(name)) return {};
    FileStamp absent;
    absent.name = name;
    return absent;
}

bool CurrentFileUnchanged(const StructureState& s) {
    const FileStamp& recorded = s.CurrentFileStamp;
    if (recorded.name.empty() || recorded.name != s.CurrentFileName) return false;
    // Taken afresh at each call. When the file can't be looked at, `now` has no name, so it fails
    // both tests below and isn't mistaken for a file that is gone.
    const FileStamp now = StampOf(s.CurrentFileName);
    // A file that is gone holds nothing a save could destroy.
    return now == recorded || (!now.present && !now.name.empty());
}

bool CurrentFileHoldsStructure(const StructureState& s) {
    return s.CurrentFileStamp.present && s.CurrentFileStamp.name == s.CurrentFileName;
}
