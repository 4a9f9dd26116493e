#include "real_values.h"

#include <cstring>

#include "model/errors.h"
#include "storage/number_format.h"

namespace {

py::module_ Numpy() { return py::module_::import("numpy"); }

} // namespace

py::object RealToPython(Real value) {
    py::array_t<Real> one(1);
    // The 6 bytes beyond the 80 bits are zero, so equal values give equal bytes.
    std::memset(one.mutable_data(), 0, sizeof(Real));
    one.mutable_at(0) = value;
    return one[py::int_(0)];
}

Real RealFromPython(const py::handle& value) {
    // Texts and Python's unbounded integers go through the program's own
    // reader, which rounds correctly to 80 bits (numpy would pass a text or a
    // large integer through double first).
    if (py::isinstance<py::str>(value) || py::isinstance<py::int_>(value)) {
        const std::string text = py::str(value);
        try {
            return ParseReal(text, '.');
        } catch (const ConversionError& e) {
            throw py::value_error(e.what());
        }
    }
    if (py::isinstance<py::float_>(value)) return static_cast<Real>(value.cast<double>());
    const py::module_ np = Numpy();
    if (py::isinstance(value, np.attr("generic")) || py::isinstance<py::array>(value)) {
        const py::array array = np.attr("asarray")(value);
        const char kind = array.dtype().kind();
        if (array.ndim() == 0 && (kind == 'f' || kind == 'i' || kind == 'u' || kind == 'b'))
            return py::array_t<Real, py::array::forcecast>::ensure(array).at();
    }
    throw py::type_error("a number is needed (np.longdouble, int, float or a decimal text), not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

py::array_t<Real> SlotColumns(const SlotArray<Real>& x, const SlotArray<Real>& y,
                              const SlotArray<Real>& z) {
    py::array_t<Real> out({MaxSlots, 3});
    std::memset(out.mutable_data(), 0, static_cast<std::size_t>(out.nbytes()));
    auto v = out.mutable_unchecked<2>();
    for (int k = 1; k <= MaxSlots; ++k) {
        v(k - 1, 0) = x[k];
        v(k - 1, 1) = y[k];
        v(k - 1, 2) = z[k];
    }
    return out;
}

py::array_t<Real> RealArrayOfShape(const py::handle& value, std::vector<py::ssize_t> shape) {
    const py::module_ np = Numpy();
    py::object wide = np.attr("asarray")(value, py::arg("dtype") = np.attr("longdouble"));
    py::tuple dims(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) dims[i] = shape[i];
    py::object fitted = np.attr("broadcast_to")(wide, dims);
    return py::array_t<Real, py::array::c_style | py::array::forcecast>::ensure(fitted);
}
