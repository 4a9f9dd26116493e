#pragma once
#include "model/errors.h"

// The error a failed system call reports, in the words the user sees:
// "File not found", "File access denied", "Disk full" or "I/O error <errno>".
IoError IoErrorFromErrno(int error);

[[noreturn]] void ThrowIoError(int error);

// A read that met the end of the file before it had all it needed.
[[noreturn]] void ThrowReadBeyondEnd();
