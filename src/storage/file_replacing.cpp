#include "storage/file_replacing.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/file_reading.h"
#include "storage/io_error.h"
#include "storage/positioned_io.h"

namespace {

// The folder part of `path`, "." when it has none.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::optional<struct stat> LinkStatus(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

// In a sticky folder that every user may write (/tmp, /var/tmp) anyone may
// have put a link or a file where the user saves. The user goes only through
// what belongs to him or to the folder's owner, the rule the kernel applies
// to opens that may create (protected_symlinks, protected_regular).
void CheckMayUseInSharedFolder(const std::string& path, const struct stat& info) {
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0) ThrowIoError(errno);
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared || info.st_uid == ::geteuid() || info.st_uid == folder.st_uid) return;
    ThrowIoError(EACCES);
}

// Follows `path` through symlinks to the file it finally names, which need
// not exist yet (a dangling link gets its target created).
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        const auto info = LinkStatus(path);
        if (!info || !S_ISLNK(info->st_mode)) return path;
        CheckMayUseInSharedFolder(path, *info);
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0) ThrowIoError(errno);
        std::string next(target.data(), static_cast<std::size_t>(n));
        path = (next.front() == '/' || path.find('/') == std::string::npos)
                   ? next
                   : FolderOf(path) + "/" + next;
    }
    ThrowIoError(ELOOP);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Temporary files are named ".orbelin-" and six letters or digits, and are
// locked (flock) from before they have a name until they are gone or renamed,
// so an unlocked one is left over from a save that was killed.
constexpr std::string_view TemporaryPrefix = ".orbelin-";
constexpr std::size_t TemporarySuffixLength = 6;

bool IsTemporaryName(std::string_view name) {
    if (name.size() != TemporaryPrefix.size() + TemporarySuffixLength || !name.starts_with(TemporaryPrefix))
        return false;
    for (const char c : name.substr(TemporaryPrefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// A save that was killed between naming its temporary file and renaming it
// left the file behind. It is removed when it is provably one of ours and
// dead: our name, a regular file of ours with no other link, not locked, and
// untouched for a while (a save that made its file by name has not yet locked
// it in the first moments).
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            info.st_nlink != 1 || now - info.st_mtime < 2)
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino && opened.st_dev == info.st_dev &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_ino == info.st_ino && named.st_dev == info.st_dev)
            (void)::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Six letters or digits for a temporary name.
std::string RandomSuffix() {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[TemporarySuffixLength];
    if (::getentropy(bytes, sizeof bytes) != 0)
        for (auto& b : bytes) b = static_cast<unsigned char>(std::rand());
    std::string text;
    for (const unsigned char b : bytes) text += Letters[b % (sizeof Letters - 1)];
    return text;
}

// The temporary file. Where the file system allows it, it has no name while
// it is written (a kill then leaves nothing) and gets one only once complete,
// just before the rename; otherwise it is created by name. It is removed again
// unless committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder) : folder(folder) {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0 && ::access(ProcName().c_str(), F_OK) != 0) {
            // Without /proc the unnamed file could not get its name.
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) {
            name = folder + "/" + std::string(TemporaryPrefix) + "XXXXXX";
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0) name.clear();
        }
        creationError = fd < 0 ? errno : 0;
        if (fd >= 0) (void)::flock(fd, LOCK_EX);
    }
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!name.empty() && !committed) ::unlink(name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int CreationError() const { return creationError; }

    // False when the old file's owner or group cannot be passed on: only root
    // may give a file away, and only to groups the user is in.
    bool TakeOwner(const struct stat& old) {
        struct stat own {};
        if (::fstat(fd, &own) != 0) return false;
        if (own.st_uid == old.st_uid && own.st_gid == old.st_gid) return true;
        return ::fchown(fd, old.st_uid, old.st_gid) == 0;
    }

    int TakeMode(const std::optional<struct stat>& old) {
        return ::fchmod(fd, old ? old->st_mode & 07777 : NewFileMode()) == 0 ? 0 : errno;
    }

    int Write(std::string_view content) { return WriteAt(fd, content.data(), content.size(), 0); }

    // Renames the complete file over `target`. With `keep` the descriptor,
    // still locked, is handed over through `kept` instead of closed.
    int CommitAs(const std::string& target, bool keep, int* kept) {
        if (::fsync(fd) != 0) return errno;
        if (name.empty()) {
            for (int attempt = 0; name.empty(); ++attempt) {
                std::string candidate = folder + "/" + std::string(TemporaryPrefix) + RandomSuffix();
                if (::linkat(AT_FDCWD, ProcName().c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    name = candidate;
                else if (errno != EEXIST || attempt > 100)
                    return errno;
            }
        }
        if (::rename(name.c_str(), target.c_str()) != 0) return errno;
        committed = true;
        const int closing = fd;
        fd = -1;
        if (keep) {
            *kept = closing;
            return 0;
        }
        if (::close(closing) != 0 && errno != EINTR) return errno;
        return 0;
    }

private:
    std::string ProcName() const { return "/proc/self/fd/" + std::to_string(fd); }

    std::string folder;
    std::string name; // empty while the file has none
    int fd = -1;
    int creationError = 0;
    bool committed = false;
};

// Makes `fd` hold exactly `content`. Returns 0 or the failing call's errno.
int Overwrite(int fd, std::string_view content) {
    if (const int error = WriteAt(fd, content.data(), content.size(), 0)) return error;
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return errno;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

std::string ReadWhole(int fd) {
    std::string bytes;
    char chunk[8192];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowIoError(errno);
        }
        if (n == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
        offset += n;
    }
}

// For a file that cannot be replaced by a rename without harm: its folder
// does not let the user create the temporary file, other hard links share
// it, its owner or group would be lost, or the disk has no room for the
// temporary copy. The file is rewritten where it is, so owner, group, mode
// and links stay; its old bytes are kept and put back when the write fails.
void WriteInPlace(const std::string& target, const struct stat& old, std::string_view content) {
    const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowIoError(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat now {};
    if (::fstat(fd, &now) != 0) ThrowIoError(errno);
    // Something else took the file's place since it was looked at.
    if (!S_ISREG(now.st_mode) || now.st_dev != old.st_dev || now.st_ino != old.st_ino) ThrowIoError(EACCES);
    const std::string previous = ReadWhole(fd);
    if (const int error = Overwrite(fd, content)) {
        (void)Overwrite(fd, previous);
        ThrowIoError(error);
    }
}

// The rename would split a file from its other hard links, and needs a
// folder the user may write.
bool MustWriteInPlace(const std::string& target, const std::optional<struct stat>& old) {
    if (!old) return false;
    if (old->st_nlink > 1) return true;
    return ::faccessat(AT_FDCWD, FolderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

// Makes the rename itself durable; a failure here loses nothing already saved.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

struct Renaming {
    bool done = false;
    int kept = -1; // the new file, locked, when asked for
    bool ownerKept = true;
    int error = 0; // of the failed step; the old file is untouched then
};

// The usual way: the new bytes go to a temporary file beside the target,
// which is renamed over it once they are safely on disk. The temporary file
// is gone again when this returns without success.
Renaming ReplaceByRename(const std::string& target, const std::optional<struct stat>& old,
                         std::string_view content, bool keep) {
    const std::string folder = FolderOf(target);
    RemoveStaleTemporaries(folder);
    TemporaryFile temporary(folder);
    int error = temporary.CreationError();
    if (error == 0 && old && !temporary.TakeOwner(*old)) return {false, -1, false, 0};
    if (error == 0) error = temporary.TakeMode(old);
    if (error == 0) error = temporary.Write(content);
    int kept = -1;
    if (error == 0) error = temporary.CommitAs(target, keep, &kept);
    if (error != 0) return {false, -1, true, error};
    SyncFolder(folder);
    return {true, kept, true, 0};
}

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

namespace {

int Replace(const std::string& path, std::string_view content, bool keep) {
    if (HoldsNul(path)) ThrowIoError(ENOENT);
    const std::string target = FollowLinks(path);
    const auto old = LinkStatus(target);
    if (old && !S_ISREG(old->st_mode)) ThrowIoError(EACCES);
    // The rename would get past a write-protected file; respect the
    // protection as writing into the file would.
    if (old && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) ThrowIoError(errno);
    if (old) CheckMayUseInSharedFolder(target, *old);

    if (MustWriteInPlace(target, old)) {
        WriteInPlace(target, *old, content);
        return -1;
    }
    const Renaming renaming = ReplaceByRename(target, old, content, keep);
    if (renaming.done) return renaming.kept;
    // Nothing is saved at exit: on a full disk, a save that fits in the old
    // file's place is the user's only way to keep his work.
    const bool fitsInPlace = old && NoRoom(renaming.error) && content.size() <= static_cast<std::size_t>(old->st_size);
    if (old && (!renaming.ownerKept || fitsInPlace)) {
        WriteInPlace(target, *old, content);
        return -1;
    }
    ThrowIoError(renaming.error);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view content) {
    OnFile(path, IoError::Action::Saving, [&] { (void)Replace(path, content, false); });
}

int ReplaceFileKeepingLock(const std::string& path, std::string_view content) {
    return OnFile(path, IoError::Action::Saving, [&] { return Replace(path, content, true); });
}
