#pragma once
// Moving 80-bit values between the model and Python. numpy's longdouble is
// the same x87 type on x86-64 Linux, so values cross as they are.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "model/global.h"

namespace py = pybind11;

// True for Python's bool and numpy's: True is no number here.
bool IsTruthValue(const py::handle& value);

// The value as a numpy longdouble scalar.
py::object RealToPython(Real value);

// A number from Python: np.longdouble and other numpy scalars, int, float, or
// a decimal text read exactly in 80 bits (ValueError with the program's
// message when it is no number, or when it overflows). TypeError for
// anything else, True and False included.
Real RealFromPython(const py::handle& value);

// As RealFromPython, refusing NaN and the infinities with a ValueError that
// names `field`.
Real FiniteRealFromPython(const py::handle& value, const std::string& field);

// The arrays of slots 1..60 as a (60, 3) longdouble array (a copy).
py::array_t<Real> SlotColumns(const SlotArray<Real>& x, const SlotArray<Real>& y,
                              const SlotArray<Real>& z);

// Any array numpy can widen to longdouble and broadcast to `shape`, as a
// C-ordered longdouble array of that shape. float64 values widen exactly.
py::array_t<Real> RealArrayOfShape(const py::handle& value, std::vector<py::ssize_t> shape);
