/*
 * Both functions repeat pwrite or pread until the whole size is through, advancing pointer,
 * remaining size and offset together, so a short transfer resumes where it stopped. The
 * descriptor's own file position is neither used nor moved.
 */
#include "storage/positioned_io.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

int WriteAt(int fd, const void* bytes, std::size_t size, long long offset, std::size_t* written) {
    const auto* from = static_cast<const char*>(bytes);
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, from + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A call that writes nothing without failing sets no errno; EIO keeps the result from
            // reading as success.
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return error;
}

bool ReadAt(int fd, void* buffer, std::size_t size, long long offset) {
    auto* to = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = 0;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
