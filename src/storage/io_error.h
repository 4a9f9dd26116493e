#pragma once
#include <string>
#include <utility>

#include "model/errors.h"

// The error a failed system call reports, in the words the user sees:
// "File not found", "File access denied", "Disk full" or "I/O error <errno>".
IoError IoErrorFromErrno(int error);

[[noreturn]] void ThrowIoError(int error);

// A read that met the end of the file before it had all it needed.
[[noreturn]] void ThrowReadBeyondEnd();

// Runs `step`; an IoError leaving it names `fileName` and `action`, so the
// error report can say which file failed and while doing what.
template <typename Step>
decltype(auto) OnFile(const std::string& fileName, IoError::Action action, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (IoError& e) {
        e.Concerns(fileName, action);
        throw;
    }
}
