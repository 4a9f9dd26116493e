#include "file_errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "model/global.h"

namespace {

py::object Os() { return py::module_::import("os"); }

// The name as the user gave it, back from the file system's encoding.
py::object ShownName(const std::string& path) { return Os().attr("fsdecode")(py::bytes(path)); }

} // namespace

std::string PathArgument(const py::handle& path) { return py::bytes(Os().attr("fsencode")(path)); }

void RaiseOsError(int error, const std::string& path) {
    // OSError picks its subclass from the number, as for Python's own open().
    PyErr_SetObject(PyExc_OSError, py::make_tuple(error, std::strerror(error), ShownName(path)).ptr());
    throw py::error_already_set();
}

void RaiseFileError(const IoError& failure, const std::string& path) {
    const std::string text = failure.what();
    if (text == "Read beyond end of file")
        throw py::value_error(py::str("{}: shorter than one structure record ({} bytes)")
                                  .format(ShownName(path), StructureRecordSize)
                                  .cast<std::string>());
    // The storage code words the system's error for the program's users;
    // Python users expect the number and the system's own reason.
    int error = EIO;
    if (text == "File not found") error = ENOENT;
    else if (text == "File access denied") error = EACCES;
    else if (text == "Disk full") error = ENOSPC;
    else if (text.rfind("I/O error ", 0) == 0) error = std::atoi(text.c_str() + 10);
    RaiseOsError(error, path);
}

void RaiseOsErrorWithReason(const std::string& reason, const std::string& path) {
    for (int error = 1; error < 256; ++error)
        if (reason == std::strerror(error)) RaiseOsError(error, path);
    PyErr_SetObject(PyExc_OSError, py::make_tuple(EIO, reason, ShownName(path)).ptr());
    throw py::error_already_set();
}
