#pragma once
#include <pybind11/pybind11.h>

namespace py = pybind11;

// orbelin.Structure (the model's StructureState itself), orbelin.load.
void BindStructure(py::module_& m);
