#include "storage/file_replacing.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/file_reading.h"
#include "storage/io_error.h"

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

// A link in a sticky folder that every user may write (/tmp, /var/tmp) may
// have been planted by someone else: it is followed only when it belongs to
// the user or to the folder's owner, the rule the kernel applies to opens.
void CheckLinkMayBeFollowed(const std::string& link, const struct stat& linkInfo) {
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) ThrowIoError(errno);
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid) return;
    ThrowIoError(EACCES);
}

// Follows `path` through symlinks to the file it finally names, which need
// not exist yet (a dangling link gets its target created).
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        const auto info = LinkStatus(path);
        if (!info || !S_ISLNK(info->st_mode)) return path;
        CheckLinkMayBeFollowed(path, *info);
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

// The temporary file: created exclusively, removed again unless committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder) : name(folder + "/.orbelin-XXXXXX") {
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) ThrowIoError(errno);
    }
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!committed) ::unlink(name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(std::string_view content) {
        while (!content.empty()) {
            const ssize_t n = ::write(fd, content.data(), content.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                ThrowIoError(errno);
            }
            if (n == 0) ThrowIoError(EIO);
            content.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void TakeOwnerAndMode(const std::optional<struct stat>& old) {
        if (old) {
            // Best effort: only the owner of a file or root may pass it on.
            if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
                (void)::fchown(fd, old->st_uid, old->st_gid);
            if (::fchmod(fd, old->st_mode & 07777) != 0) ThrowIoError(errno);
        } else if (::fchmod(fd, NewFileMode()) != 0) {
            ThrowIoError(errno);
        }
    }

    void CommitAs(const std::string& target) {
        if (::fsync(fd) != 0) ThrowIoError(errno);
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0 && errno != EINTR) ThrowIoError(errno);
        if (::rename(name.c_str(), target.c_str()) != 0) ThrowIoError(errno);
        committed = true;
    }

private:
    std::string name;
    int fd = -1;
    bool committed = false;
};

// Writes all of `content` at `offset`. Returns 0 or the failing call's errno.
int WriteAt(int fd, std::string_view content, off_t offset) {
    while (!content.empty()) {
        const ssize_t n = ::pwrite(fd, content.data(), content.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        content.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

// Makes `fd` hold exactly `content`. Returns 0 or the failing call's errno.
int Overwrite(int fd, std::string_view content) {
    if (const int error = WriteAt(fd, content, 0)) return error;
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
// does not let the user create the temporary file, or other hard links share
// it. The file is rewritten where it is, so owner, mode and links stay; its
// old bytes are kept and put back when the write fails.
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

}  // namespace

void ReplaceFile(const std::string& path, std::string_view content, LinkHandling links) {
    if (HoldsNul(path)) ThrowIoError(ENOENT);
    const std::string target = links == LinkHandling::ReplaceLinkTarget ? FollowLinks(path) : path;
    const auto old = LinkStatus(target);
    if (old && !S_ISREG(old->st_mode)) ThrowIoError(EACCES);
    // The rename would get past a write-protected file; respect the
    // protection as writing into the file would.
    if (old && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) ThrowIoError(errno);

    if (MustWriteInPlace(target, old)) {
        WriteInPlace(target, *old, content);
        return;
    }
    const std::string folder = FolderOf(target);
    TemporaryFile temporary(folder);
    temporary.TakeOwnerAndMode(old);
    temporary.Write(content);
    temporary.CommitAs(target);
    SyncFolder(folder);
}
