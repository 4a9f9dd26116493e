/*
 * Gives Python a structure it can edit, compare, pickle, load and save. Saving, pickling and
 * comparing share one fixed-size byte record: the values are written into it on a copy, and
 * loading or unpickling decodes it back into values. Numpy arrays handed out are separate from the
 * structure, so a change takes effect only when an array is assigned back. Setters for numbers
 * refuse values that are not finite, whereas a loaded file may hold them.
 */
#include "structure_binding.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include "file_errors.h"
#include "model/errors.h"
#include "model/global.h"
#include "real_values.h"
#include "storage/structure_file.h"

namespace {

// The constants by the names the editor gives them, in record order.
struct ConstantField {
    const char* name;
    // A pointer to a member and not to a value, so one table serves any structure: s.*field is
    // that constant in s.
    Real StructureState::*field;
};

constexpr ConstantField Constants[] = {
    {"A1", &StructureState::A1}, {"B1", &StructureState::B1}, {"A2", &StructureState::A2},
    {"B2", &StructureState::B2}, {"C2", &StructureState::C2}, {"D2", &StructureState::D2},
    {"A3", &StructureState::A3}, {"B3", &StructureState::B3}, {"C3", &StructureState::C3},
    {"D3", &StructureState::D3},
};

// The match is exact, so "a1" is not found. An unknown name becomes a KeyError, as a Python
// mapping would give.
Real StructureState::*ConstantNamed(const std::string& name) {
    for (const ConstantField& c : Constants)
        if (name == c.name) return c.field;
    throw py::key_error("no constant '" + name +
                        "'; the constants are A1, B1, A2, B2, C2, D2, A3, B3, C3, D3");
}

// The whole file image the structure saves as.
StructureRecordBytes RecordOf(const StructureState& s) {
    // Filling writes into the structure's own record, so it is done on a copy and the argument
    // stays unchanged. The copy starts with the record bytes of the original, which is how the
    // reserved bytes of a loaded file are carried along.
    StructureState copy = s;
    FillStructureRecord(copy);
    return copy.StructureRecord;
}

StructureState FromRecord(std::string_view bytes) {
    // The size has to be exact before the memcpy below, which copies as many bytes as it is given
    // into a record of fixed size.
    if (bytes.size() != StructureRecordSize)
        throw py::value_error("a structure record has " + std::to_string(StructureRecordSize) +
                              " bytes, not " + std::to_string(bytes.size()));
    StructureState s;
    std::memcpy(s.StructureRecord.data(), bytes.data(), bytes.size());
    // The bytes alone change nothing in the values; this step decodes them into the fields that
    // the properties read.
    LoadStructureRecord(s);
    return s;
}

StructureState Load(const py::handle& pathArgument) {
    const std::string path = PathArgument(pathArgument);
    StructureState s;
    try {
        // Cleared so that a refusal without a system error can be told from one with it; otherwise
        // a value left by some earlier call would be reported.
        errno = 0;
        if (!ReadStructureFile(s, path)) {
            // Opened but refused: a folder, pipe or device.
            struct stat info {};
            // Kept before the call to stat, which may overwrite errno.
            int error = errno;
            // With no system error a fitting one is picked: a folder gives EISDIR, and anything
            // else that was refused gives EINVAL, also when stat itself fails.
            if (error == 0) error = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            RaiseOsError(error, path);
        }
    } catch (const IoError& e) {
        RaiseFileError(e, path);
    }
    LoadStructureRecord(s);
    return s;
}

void Save(const StructureState& s, const py::handle& pathArgument) {
    const std::string path = PathArgument(pathArgument);
    StructureState copy = s;
    // The record still holds what was last loaded or filled, so values changed through the
    // properties have to be written into it before the file is.
    FillStructureRecord(copy);
    try {
        WriteStructureFile(copy, path);
    } catch (const IoError& e) {
        RaiseFileError(e, path);
    }
}

// Sets the current values together with the working copy and the drawn
// points, so the state is what a load of the same values gives.
void SetColumns(const char* field, const py::handle& value,
                std::initializer_list<std::array<SlotArray<Real>*, 3>> targets) {
    // The value is brought to one row for each slot before any element is read, so the loops below
    // can index it without bounds checks.
    const auto a = RealArrayOfShape(value, {MaxSlots, 3});
    const auto v = a.unchecked<2>();
    // Checked whole before anything changes.
    for (int k = 1; k <= MaxSlots; ++k)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(v(k - 1, c)))
                throw py::value_error(std::string(field) + " of slot " + std::to_string(k) +
                                      " (row " + std::to_string(k - 1) + ", " + "xyz"[c] +
                                      ") must be a finite number, not " +
                                      std::string(py::str(RealToPython(v(k - 1, c)))));
    // Each target is a triple of x, y and z arrays that receives the same numbers. For positions,
    // row 0, column 1 goes to Y[1], NewY[1] and DisplayY[1], the y of slot 1.
    for (const auto& columns : targets)
        for (int k = 1; k <= MaxSlots; ++k)
            for (int c = 0; c < 3; ++c) (*columns[static_cast<std::size_t>(c)])[k] = v(k - 1, c);
}

py::array_t<bool> PresentFlags(const StructureState& s) {
    py::array_t<bool> out(MaxSlots);
    for (int k = 1; k <= MaxSlots; ++k) out.mutable_at(k - 1) = s.IsPresent(k);
    return out;
}

void SetPresent(StructureState& s, const py::handle& value) {
    const py::module_ np = py::module_::import("numpy");
    // Values become bool by numpy's rules and are then spread over the slots, so a single True
    // marks all of them present. A length that does not fit is refused by numpy before the
    // structure changes.
    const auto flags = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(
        np.attr("broadcast_to")(np.attr("asarray")(value, py::arg("dtype") = "bool"), MaxSlots));
    // A slot that stays present keeps its byte as read (2 or 255 are written back).
    for (int k = 1; k <= MaxSlots; ++k)
        s.Present[k] = flags.at(k - 1) ? (s.IsPresent(k) ? s.Present[k] : 1) : 0;
}

py::array_t<int> Groups(const StructureState& s) {
    py::array_t<int> out(MaxSlots);
    for (int k = 1; k <= MaxSlots; ++k) out.mutable_at(k - 1) = GroupOf(s, k);
    // The group follows from the slot and cannot be assigned. Writing into this array would change
    // nothing in the structure, so numpy is told to refuse it.
    out.attr("setflags")(py::arg("write") = false);
    return out;
}

std::string Describe(const StructureState& s) {
    int present = 0;
    for (int k = 1; k <= MaxSlots; ++k) present += s.IsPresent(k) ? 1 : 0;
    return "<orbelin.Structure: " + std::to_string(present) + " present, dt=" +
           py::repr(RealToPython(s.Dt)).cast<std::string>() + ">";
}

} // namespace

void BindStructure(py::module_& m) {
    py::class_<StructureState>(m, "Structure",
                               "One structure of 60 particle slots: positions, velocities, presence, "
                               "dt and the ten constants, all 80-bit values.")
        .def(py::init<>(), "The empty structure: no particle present, every value 0.")
        .def("copy", [](const StructureState& s) { return s; },
             "An independent copy: changing one leaves the other as it was.")
        .def("save", &Save, py::arg("path"),
             "Writes the 3784-byte structure file; unchanged values and the reserved bytes of the "
             "file it was loaded from come out byte for byte.")
        .def_property(
            "positions",
            [](const StructureState& s) { return SlotColumns(s.X, s.Y, s.Z); },
            [](StructureState& s, const py::handle& v) {
                // Three sets of arrays take the positions: the current values, the working copy
                // and the drawn points.
                SetColumns("positions", v, {{&s.X, &s.Y, &s.Z}, {&s.NewX, &s.NewY, &s.NewZ},
                               {&s.DisplayX, &s.DisplayY, &s.DisplayZ}});
            },
            "(60, 3) np.longdouble, row k-1 for slot k; a copy. Assign any array that "
            "broadcasts to (60, 3).")
        .def_property(
            "velocities",
            [](const StructureState& s) { return SlotColumns(s.Ux, s.Uy, s.Uz); },
            [](StructureState& s, const py::handle& v) {
                // Velocities go into two sets, the current values and the working copy.
                SetColumns("velocities", v, {{&s.Ux, &s.Uy, &s.Uz}, {&s.NewUx, &s.NewUy, &s.NewUz}});
            },
            "(60, 3) np.longdouble, row k-1 for slot k; a copy. Assign any array that "
            "broadcasts to (60, 3).")
        .def_property("present", &PresentFlags, &SetPresent,
                      "(60,) bool, entry k-1 for slot k; a copy.")
        .def_property_readonly("groups", &Groups,
                               "(60,) read-only: the group (1 to 3) of each slot.")
        .def_property(
            "dt", [](const StructureState& s) { return RealToPython(s.Dt); },
            [](StructureState& s, const py::handle& v) { s.Dt = FiniteRealFromPython(v, "dt"); },
            "The time step, np.longdouble.")
        .def_property_readonly(
            "constants",
            [](py::object self) {
                // Receives the Python object itself and not a copy of the structure, which is what
                // lets the mapping stay live. The import runs when the property is read, not while
                // this module is being set up.
                return py::module_::import("orbelin._constants").attr("Constants")(self);
            },
            "The constants A1 to D3 as a live mapping to np.longdouble.")
        .def("_constant",
             [](const StructureState& s, const std::string& name) {
                 return RealToPython(s.*ConstantNamed(name));
             })
        .def("_set_constant",
             [](StructureState& s, const std::string& name, const py::handle& v) {
                 Real StructureState::*field = ConstantNamed(name);
                 // The name has been looked up by now, so an unknown constant is reported even
                 // when the value is bad too. A value that is refused leaves the old one in place.
                 s.*field = FiniteRealFromPython(v, name);
             })
        .def("__eq__",
             [](const StructureState& a, const StructureState& b) { return RecordOf(a) == RecordOf(b); },
             py::is_operator(), "Equal when both save as the same bytes.")
        .def("__repr__", &Describe)
        .def(py::pickle(
            [](const StructureState& s) {
                // The pickle holds the same bytes that a saved file would, and FromRecord checks
                // their length on the way back. py::bytes makes its own copy, so the local record
                // may go.
                const StructureRecordBytes record = RecordOf(s);
                return py::bytes(reinterpret_cast<const char*>(record.data()), record.size());
            },
            [](const py::bytes& record) { return FromRecord(std::string_view(record)); }));

    m.def("load", &Load, py::arg("path"), "Reads a structure file (its first 3784 bytes).");
}
