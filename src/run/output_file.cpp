/*
 * Opens output files under an exclusive flock and keeps the descriptor, and with it the lock, in a
 * movable owner. OpenLockedOutput checks the name, opens it, checks what was opened, locks it,
 * then confirms that the name still leads to the same file, starting over if not. LockedOutput
 * wraps that descriptor, and Adopt exchanges it when a new file takes over the name. Failures
 * leave as exceptions that carry the path.
 */
#include "run/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    if (S_ISSOCK(mode)) return "is a socket";
    return "is not a regular file";
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason, int error = 0) {
    throw OutputError("cannot open '" + path + "': " + reason, error);
}

[[noreturn]] void RefuseForError(const std::string& path, int error) {
    Refuse(path, std::strerror(error), error);
}

} // namespace

std::string WhyNotRegular(const std::string& path) {
    struct stat info {};
    // A failed stat counts as no objection, so a missing file passes and other errors come up at
    // the open.
    if (::stat(path.c_str(), &info) != 0) return {};
    return S_ISREG(info.st_mode) ? std::string() : KindOf(info.st_mode);
}

std::string LockHolder(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return "another process";
    // /proc/locks lines: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF".
    char id[64];
    // Built to match the file column of /proc/locks: major 8, minor 1, inode 5678 gives
    // "08:01:5678", device numbers in hex and the inode in decimal.
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, type, advisory, mode, pid, file;
        words >> number >> type;
        // A waiting request has an arrow between the number and the type; skipping it keeps the
        // later columns aligned.
        if (type == "->") words >> type;
        words >> advisory >> mode >> pid >> file;
        if (type != "FLOCK" || file != id || pid.empty() || pid == "-1") continue;
        std::string name;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::getline(comm, name);
        return "process " + pid + (name.empty() ? "" : " (" + name + ")");
    }
    return "another process";
}

int OpenLockedOutput(const std::string& path) {
    // c_str() would end at an embedded NUL, and a different, shorter name would be opened.
    if (path.find('\0') != std::string::npos) RefuseForError(path, ENOENT);
    for (int attempt = 0;; ++attempt) {
        // Looked at first, so that nothing waits on a pipe or opens a device.
        if (const std::string why = WhyNotRegular(path); !why.empty()) Refuse(path, why);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) RefuseForError(path, errno);
        struct stat opened {};
        // The name may have changed hands since the check above, so the descriptor itself is
        // examined too.
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            Refuse(path, KindOf(opened.st_mode));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved at once, because LockHolder and close may overwrite errno.
            const int error = errno;
            const std::string holder = error == EWOULDBLOCK ? LockHolder(fd) : std::string();
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw OutputBusy("'" + path + "' is being written by " + holder);
            RefuseForError(path, error);
        }
        // The other run may have just put a new file in this name's place;
        // the lock of the old one then protects nothing.
        struct stat named {};
        // Device and inode together identify a file, so equality shows that the locked file is the
        // one the name leads to.
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        ::close(fd);
        // attempt starts at 0, so the 101st mismatch gives up.
        if (attempt >= 100) Refuse(path, "it keeps being replaced");
    }
}

LockedOutput::LockedOutput(const std::string& path) {
    struct stat info {};
    // Must come before the open, which creates the file. lstat does not follow links, so a
    // dangling link counts as already there.
    created_ = ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
    fd_ = OpenLockedOutput(path);
    // A new file's name reaches the disk with its folder: its first frame
    // is to be there before the first step.
    if (created_) {
        const auto slash = path.find_last_of('/');
        // "out" gives ".", "/out" gives "/", and "runs/out" gives "runs".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::fsync(fd);
            ::close(fd);
        }
    }
}

LockedOutput::~LockedOutput() {
    if (fd_ >= 0) ::close(fd_);
}

LockedOutput& LockedOutput::operator=(LockedOutput&& other) noexcept {
    if (this != &other) {
        // Closing releases the lock held so far; other is then set to -1 so that its destructor
        // does not close the descriptor taken over here.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        created_ = other.created_;
        other.fd_ = -1;
    }
    return *this;
}

// Takes ownership of fd, which must differ from the descriptor already held, since that one is
// closed first. created_ keeps its value, so it still tells how the name was found at the start.
void LockedOutput::Adopt(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}
