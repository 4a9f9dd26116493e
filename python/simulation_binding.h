#pragma once
#include <pybind11/pybind11.h>

namespace py = pybind11;

// orbelin.Simulation and orbelin.FloatingPointFault.
void BindSimulation(py::module_& m);
