/*
 * Wraps a POSIX descriptor for reading, with -1 standing for no open file. The constructor reports
 * failure through that value and errno, while reading and closing throw IoError.
 */
#include "storage/file_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/io_error.h"

bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

ReadingFile::ReadingFile(const std::string& path, Links links) {
    if (HoldsNul(path)) {
        errno = ENOENT;
        return;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::NotFollowed ? O_NOFOLLOW : 0));
}

ReadingFile::~ReadingFile() {
    if (fd >= 0) ::close(fd);
}

bool ReadingFile::IsRegular() const {
    struct stat info {};
    return Status(info) && S_ISREG(info.st_mode);
}

bool ReadingFile::Status(struct stat& info) const { return fd >= 0 && ::fstat(fd, &info) == 0; }

std::size_t ReadingFile::ReadUpTo(void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0) {
            // A signal interrupted the read before it gave any bytes, so it is tried again.
            if (errno == EINTR) continue;
            ThrowIoError(errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string ReadingFile::ReadRest() {
    std::string text;
    char chunk[8192];
    for (;;) {
        const std::size_t n = ReadUpTo(chunk, sizeof chunk);
        text.append(chunk, n);
        // ReadUpTo comes back short only at the end of the file. A file of exactly 8192 bytes
        // takes a second round that adds nothing.
        if (n < sizeof chunk) return text;
    }
}

void ReadingFile::Close() {
    const int closing = fd;
    // Cleared before the close, so that the destructor doesn't close the same number again if this
    // throws.
    fd = -1;
    if (closing >= 0 && ::close(closing) != 0 && errno != EINTR) ThrowIoError(errno);
}
