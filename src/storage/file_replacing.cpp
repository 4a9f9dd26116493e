#include "storage/file_replacing.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Follows `path` through symlinks to the file it finally names, which need
// not exist yet (a dangling link gets its target created).
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        const auto info = LinkStatus(path);
        if (!info || !S_ISLNK(info->st_mode)) return path;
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

// Makes the rename itself durable; a failure here loses nothing already saved.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view content, LinkHandling links) {
    const std::string target = links == LinkHandling::ReplaceLinkTarget ? FollowLinks(path) : path;
    const auto old = LinkStatus(target);
    if (old && !S_ISREG(old->st_mode)) ThrowIoError(EACCES);
    // The rename would get past a write-protected file; respect the
    // protection as writing into the file would.
    if (old && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) ThrowIoError(errno);

    const std::string folder = FolderOf(target);
    TemporaryFile temporary(folder);
    temporary.TakeOwnerAndMode(old);
    temporary.Write(content);
    temporary.CommitAs(target);
    SyncFolder(folder);
}
