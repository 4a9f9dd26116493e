#pragma once
#include <pybind11/pybind11.h>

#include <string>

#include "run/output_file.h"

namespace py = pybind11;

// orbelin.RunFile and its frames.
void BindRunFile(py::module_& m);

// An output a run cannot write as Python's OSError: the system's error where
// there is one, else OSError with the program's text (a pipe, a folder, a
// file another run writes).
[[noreturn]] void RaiseOutputError(const OutputError& e, const std::string& path);
