/*
 * Converts 80-bit values between the model and Python, one number at a time or as arrays of slots
 * by coordinates. A single number coming in is sorted by its Python type: texts and integers go
 * through ParseReal, floats are widened, and numpy scalars are cast by numpy. Truth values are
 * refused first on the way in, since Python's bool is a kind of int. Failures leave as TypeError
 * for a wrong kind of value and ValueError for a number or shape that does not fit.
 */
#include "real_values.h"

#include <cmath>
#include <cstring>
#include <regex>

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
    // Indexing the one-element array gives a numpy scalar, not an array.
    return one[py::int_(0)];
}

bool IsTruthValue(const py::handle& value) {
    if (py::isinstance<py::bool_>(value)) return true;
    return py::isinstance(value, Numpy().attr("bool_"));
}

namespace {

// The reader refuses a well-formed number only when it is too large for 80 bits.
bool LooksLikeNumber(const std::string& text) {
    // Matches "12", ".5" and "1.e-3", but not "1e", "nan" or "inf", which keep the reader's own
    // message.
    static const std::regex number(R"(\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\s*)");
    return std::regex_match(text, number);
}

const std::string NumberNeeded = "a number is needed (np.longdouble, int, float or a decimal text)";

} // namespace

Real RealFromPython(const py::handle& value) {
    if (IsTruthValue(value))
        throw py::type_error(NumberNeeded + ", not " + std::string(py::repr(value)) +
                             ": True and False are no numbers");
    // Texts and Python's unbounded integers go through the program's own
    // reader, which rounds correctly to 80 bits (numpy would pass a text or a
    // large integer through double first).
    if (py::isinstance<py::int_>(value) && value.attr("bit_length")().cast<long long>() > 16384)
        throw py::value_error("the integer overflows: the largest 80-bit value is about 1.19e4932");
    // An integer here has at most 16384 bits. The largest 80-bit value lies just below 2^16384, so
    // a longer one is sure to overflow.
    if (py::isinstance<py::str>(value) || py::isinstance<py::int_>(value)) {
        const std::string text = py::str(value);
        try {
            return ParseReal(text, '.');
        } catch (const ConversionError& e) {
            // "1e5000" is told that it overflows, while "abc" gets the reader's message.
            if (LooksLikeNumber(text))
                throw py::value_error("'" + text + "' overflows: the largest 80-bit value is about "
                                      "1.19e4932");
            throw py::value_error(e.what());
        }
    }
    // Widening a double is exact. NaN and the infinities pass here; FiniteRealFromPython is what
    // stops them.
    if (py::isinstance<py::float_>(value)) return static_cast<Real>(value.cast<double>());
    const py::module_ np = Numpy();
    if (py::isinstance(value, np.attr("generic")) || py::isinstance<py::array>(value)) {
        const py::array array = np.attr("asarray")(value);
        const char kind = array.dtype().kind();
        // Only a zero-dimensional real value passes; complex numbers and arrays of shape (1,) fall
        // through to the TypeError.
        if (array.ndim() == 0 && (kind == 'f' || kind == 'i' || kind == 'u'))
            return py::array_t<Real, py::array::forcecast>::ensure(array).at();
    }
    throw py::type_error(NumberNeeded + ", not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

Real FiniteRealFromPython(const py::handle& value, const std::string& field) {
    const Real r = RealFromPython(value);
    if (!std::isfinite(r))
        throw py::value_error(field + " must be a finite number, not " +
                              std::string(py::str(RealToPython(r))));
    return r;
}

py::array_t<Real> SlotColumns(const SlotArray<Real>& x, const SlotArray<Real>& y,
                              const SlotArray<Real>& z) {
    py::array_t<Real> out({MaxSlots, 3});
    std::memset(out.mutable_data(), 0, static_cast<std::size_t>(out.nbytes()));
    auto v = out.mutable_unchecked<2>();
    // Slots count from 1 and rows from 0, so slot 60 fills row 59.
    for (int k = 1; k <= MaxSlots; ++k) {
        v(k - 1, 0) = x[k];
        v(k - 1, 1) = y[k];
        v(k - 1, 2) = z[k];
    }
    return out;
}

py::array_t<Real> RealArrayOfShape(const py::handle& value, std::vector<py::ssize_t> shape) {
    const py::module_ np = Numpy();
    py::object wide;
    try {
        // Without this test numpy would turn True into 1. The type_error thrown here is not an
        // error_already_set, so the handler below leaves its message alone.
        if (IsTruthValue(value) || (py::isinstance<py::array>(value) &&
                                    py::array(py::reinterpret_borrow<py::object>(value))
                                            .dtype().kind() == 'b'))
            throw py::type_error("True and False are no numbers");
        wide = np.attr("asarray")(value, py::arg("dtype") = np.attr("longdouble"));
    } catch (const py::error_already_set& e) {
        // Other errors, such as MemoryError, go on unchanged.
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
        throw py::type_error("numbers are needed (an array of floats, ints or np.longdouble "
                             "that fits (60, 3)), not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    py::tuple dims(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) dims[i] = shape[i];
    py::object fitted;
    try {
        // For (60, 3), a single number fills the whole array and a shape of (3,) is repeated for
        // each slot, but (60,) is refused.
        fitted = np.attr("broadcast_to")(wide, dims);
    } catch (const py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        throw py::value_error("an array of shape " +
                              std::string(py::str(wide.attr("shape"))) + " does not fit (60, 3)");
    }
    // Repeated rows are copied out into C order. An array that already fits may still be a
    // read-only view of the caller's data.
    return py::array_t<Real, py::array::c_style | py::array::forcecast>::ensure(fitted);
}
