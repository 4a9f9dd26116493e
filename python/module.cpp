// The orbelin Python module: the program's own model and storage code.
#include <pybind11/pybind11.h>

#include "run_file_binding.h"
#include "simulation_binding.h"
#include "structure_binding.h"

PYBIND11_MODULE(_orbelin, m) {
    m.doc() = "The Orbelin model and structure files (use the orbelin package).";
    m.attr("__version__") = ORBELIN_VERSION;
    BindStructure(m);
    BindSimulation(m);
    BindRunFile(m);
}
