#pragma once
// Whole reads and writes at an offset of an open file, going on after
// interrupted and short calls: the one place the program writes a buffer whole.
#include <cstddef>

// Writes all `size` bytes at `offset`; 0, or the failing call's errno. The
// bytes that went out before a failure are counted in `*written` when given.
int WriteAt(int fd, const void* bytes, std::size_t size, long long offset, std::size_t* written = nullptr);

// Reads exactly `size` bytes at `offset`; false on an error (errno tells) or
// at the end of the file (errno 0).
bool ReadAt(int fd, void* buffer, std::size_t size, long long offset);
