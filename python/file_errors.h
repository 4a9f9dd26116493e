#pragma once
// File names and file errors as Python expects them.

#include <pybind11/pybind11.h>

#include <string>

#include "model/errors.h"

namespace py = pybind11;

// A str, bytes or os.PathLike file name, in the file system's encoding.
std::string PathArgument(const py::handle& path);

// Raises the matching OSError subclass (FileNotFoundError, PermissionError,
// ...) with the system's reason, for the system error `error` on `path`.
[[noreturn]] void RaiseOsError(int error, const std::string& path);

// An IoError of the storage code on `path` as Python's error: a short file is
// a ValueError, anything else the OSError of its system error.
[[noreturn]] void RaiseFileError(const IoError& failure, const std::string& path);

// As RaiseOsError, for a failure known only by the system's reason
// (strerror's text), as the trajectory writer keeps it.
[[noreturn]] void RaiseOsErrorWithReason(const std::string& reason, const std::string& path);
