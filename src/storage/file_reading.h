#pragma once
#include <cstddef>
#include <string>

struct stat;

// The system would see only the part of `path` before a NUL byte: another
// file. Such a path names no file at all.
bool HoldsNul(const std::string& path);

// A file opened for reading; closed when it goes out of scope.
class ReadingFile {
public:
    // Opens `path` read-only. A FIFO does not block the open; it is simply
    // not a regular file. A path holding a NUL byte is not opened (errno
    // ENOENT). With `links` NotFollowed, a symbolic link is not opened
    // (errno ELOOP): it may lead anywhere.
    enum class Links { Followed, NotFollowed };
    explicit ReadingFile(const std::string& path, Links links = Links::Followed);
    ~ReadingFile();
    ReadingFile(const ReadingFile&) = delete;
    ReadingFile& operator=(const ReadingFile&) = delete;

    bool IsOpen() const { return fd >= 0; }
    // Only regular files are read: folders, devices and pipes are refused.
    bool IsRegular() const;
    // The opened file's status; false when the system cannot give it.
    bool Status(struct stat& info) const;

    // Reads until `size` bytes or the end of the file; returns the count.
    // Throws IoError on a failed read.
    std::size_t ReadUpTo(void* buffer, std::size_t size);
    // The rest of the file. Throws IoError.
    std::string ReadRest();
    // Throws IoError when the system reports a failure on closing.
    void Close();

private:
    int fd = -1;
};
