#pragma once
// Opening what a run writes (the structure OUT, a run file, a trajectory):
// only regular files, never waiting on a pipe or a device, and each held
// under an advisory lock for as long as the run writes it, so that a second
// run on the same file stops before it writes anything.

#include <string>

#include "model/errors.h"

// An output that cannot be used; the text names the file and the reason.
class OutputError : public OrbelinError {
public:
    explicit OutputError(const std::string& text, int error = 0) : OrbelinError(text), error(error) {}
    int error; // the system's error number, 0 when the system gave none
};

// Another process holds the lock of an output.
class OutputBusy : public OutputError {
public:
    explicit OutputBusy(const std::string& text) : OutputError(text, 0) {}
};

// Why `path` cannot be written by a run, or "" when it can (missing or a
// regular file): "is a folder", "is a FIFO", "is a device", ...
std::string WhyNotRegular(const std::string& path);

// Opens `path` for reading and writing, creating it when missing (mode 0666
// less the umask), and locks it. Nothing is truncated. Throws OutputError
// with "cannot open 'X': <reason>", or OutputBusy naming the process that
// holds the lock.
int OpenLockedOutput(const std::string& path);

// The process holding a lock on the file open at `fd`, as "process 1234
// (orbelin-replay)", or "another process" when the system does not tell.
std::string LockHolder(int fd);

// An open, locked output; closed (and so unlocked) when it goes out of scope.
class LockedOutput {
public:
    LockedOutput() = default;
    explicit LockedOutput(const std::string& path);
    ~LockedOutput();
    LockedOutput(LockedOutput&& other) noexcept : fd_(other.fd_), created_(other.created_) { other.fd_ = -1; }
    LockedOutput& operator=(LockedOutput&& other) noexcept;
    LockedOutput(const LockedOutput&) = delete;
    LockedOutput& operator=(const LockedOutput&) = delete;

    int fd() const { return fd_; }
    // Whether this run created the file (it was missing).
    bool created() const { return created_; }
    // Takes over a locked descriptor of the same name's new file.
    void Adopt(int fd);

private:
    int fd_ = -1;
    bool created_ = false;
};
