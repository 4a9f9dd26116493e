// orbelin.RunFile: a run file read frame by frame, as a sequence.
#include "run_file_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "file_errors.h"
#include "real_values.h"
#include "run/run_file_reader.h"
#include "storage/structure_file.h"

namespace {

const char* ReasonName(FrameReason r) {
    switch (r) {
    case FrameReason::Start: return "start";
    case FrameReason::Every: return "every";
    case FrameReason::Change: return "change";
    case FrameReason::End: return "end";
    case FrameReason::Fault: return "fault";
    case FrameReason::Interrupt: return "interrupt";
    case FrameReason::Time: return "time";
    }
    // Reached only by a value that is none of the cases above.
    return "start";
}

// The switches as the Simulation's keyword arguments take them.
py::dict SwitchArguments(const ModelSwitches& sw) {
    // The keys must stay the names of Simulation's parameters, because ContinueFrom passes this
    // dict as keyword arguments. "off" lists only the switches that are set: pe_off and pes2_off
    // together give ("pe", "pes2"), and none gives an empty tuple.
    py::dict d;
    d["kind"] = sw.Zivuzudu ? "taon" : "gravon";
    py::list off;
    if (sw.pe_off) off.append("pe");
    if (sw.pes1_off) off.append("pes1");
    if (sw.pes2_off) off.append("pes2");
    d["off"] = py::tuple(off);
    d["power_pe"] = sw.power_pe;
    d["blockade"] = sw.blockade;
    return d;
}

// One frame as Python holds it. It keeps no link to the RunFile it came from, only that file's
// name, so it can outlive it.
struct Frame {
    long long index;
    RunFrame frame;
    std::string path; // the run file it was read from

    // Builds a new state on each call. The record has to be in place before LoadStructureRecord
    // works on it, and the switches are set last so that those kept with the frame are the ones
    // that hold.
    StructureState Structure() const {
        StructureState s;
        s.StructureRecord = frame.record;
        LoadStructureRecord(s);
        s.Switches = frame.switches;
        return s;
    }
    // Reads dt straight from the record, without loading a structure. It starts from zero because
    // the copy fills only the 10 bytes of the image, not the whole Real.
    Real Dt() const {
        Real dt = 0;
        std::memcpy(&dt, frame.record.data(), RealImageSize); // dt opens the record
        return dt;
    }
};

// Opens the file once and reads frames when asked. Slices, step lists, positions and continuing
// all fetch their frames through At, so the same index and damage checks hold for each of them.
class RunFile {
public:
    explicit RunFile(const py::object& path) : path(PathArgument(path)) {
        try {
            // Opening a damaged file may read much of it: without the GIL,
            // answering Ctrl+C (KeyboardInterrupt) as it goes.
            py::gil_scoped_release release;
            // The GIL is taken back just for the signal check. A handler that raises, as for
            // Ctrl+C, makes this return false, which tells the reader to give up.
            reader = std::make_unique<RunFileReader>(this->path, [](long long, long long) {
                py::gil_scoped_acquire acquire;
                return PyErr_CheckSignals() == 0;
            });
        } catch (const RunFileCancelled&) {
            // PyErr_CheckSignals has already set the Python error, and this carries it on. The
            // release guard ended with the try block, so the GIL is held again in these handlers.
            throw py::error_already_set();
        } catch (const RunFileError& e) {
            // A file that cannot be opened is the OSError of its reason; one
            // that is there but no run file a ValueError.
            if (e.error != 0) RaiseOsError(e.error, this->path);
            // No system error number is known here, so the reader's text is passed on;
            // RaiseOutputError ends in an OSError either way.
            if (e.opening) RaiseOutputError(OutputError(e.what()), this->path);
            throw py::value_error(e.what());
        }
    }

    long long Length() const { return reader->frameCount(); }

    // Turns a Python index into a place in the file: with 5 frames, -1 becomes 4, while -6 becomes
    // -1 and is refused. The error must stay an IndexError, because the class defines no iterator
    // and Python's fallback iteration counts up from 0 until it meets one.
    long long Index(long long k) const {
        const long long n = Length();
        if (k < 0) k += n;
        if (k < 0 || k >= n) throw py::index_error("frame index out of range");
        return k;
    }

    Frame At(long long k) const {
        k = Index(k);
        try {
            // frameInOrder also refuses a frame whose step is before that of the frame before it.
            // k is already resolved, so Frame never stores a negative index.
            return Frame{k, reader->frameInOrder(k), path};
        } catch (const RunFileError& e) {
            // Only this read fails; the RunFile stays usable for other frames.
            throw py::value_error(e.what());
        }
    }

    py::list Slice(const py::slice& slice) const {
        py::ssize_t start = 0, stop = 0, step = 0, count = 0;
        // compute clips the bounds to the length and counts the frames: of 10 frames, [8:2:-3]
        // gives start 8, step -3 and count 2, so frames 8 and 5.
        if (!slice.compute(Length(), &start, &stop, &step, &count)) throw py::error_already_set();
        py::list frames;
        for (py::ssize_t k = 0; k < count; ++k) {
            // The loop does not return to the interpreter, so signals have to be asked for; doing
            // it once in 4096 frames keeps the cost low.
            if (k % 4096 == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
            frames.append(At(start + k * step));
        }
        return frames;
    }

    // Reads each frame in full for its step, so one damaged frame makes the whole call raise
    // ValueError.
    py::array_t<long long> Steps() const {
        py::array_t<long long> steps(Length());
        auto out = steps.mutable_unchecked<1>();
        for (long long k = 0; k < Length(); ++k) {
            if (k % 4096 == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
            out(k) = At(k).frame.step;
        }
        return steps;
    }

    // Positions only, straight from each frame's record.
    py::array_t<Real> Positions(const py::object& slots) const {
        // The caller's order is kept and repeats are allowed: slots [3, 1, 3] give three entries
        // per frame, the first and last alike.
        std::vector<int> chosen;
        if (slots.is_none()) {
            for (int k = 1; k <= MaxSlots; ++k) chosen.push_back(k);
        } else {
            for (const py::handle item : slots) {
                // The range is checked before narrowing to int, so a huge number is refused and
                // cannot wrap round to a valid slot.
                const long long k = item.cast<long long>();
                if (k < 1 || k > MaxSlots) throw py::value_error("slots are numbered 1 to 60, not " + std::to_string(k));
                chosen.push_back(static_cast<int>(k));
            }
        }
        const auto n = static_cast<py::ssize_t>(chosen.size());
        // The whole result is held in memory: with all 60 slots, 60 * 3 values of 16 bytes make
        // 2880 bytes per frame.
        py::array_t<Real> positions({static_cast<py::ssize_t>(Length()), n, static_cast<py::ssize_t>(3)});
        auto out = positions.mutable_unchecked<3>();
        // The x, y and z arrays of the record, 10 bytes per slot.
        constexpr int ArrayAt[3] = {120, 720, 1320};
        for (long long f = 0; f < Length(); ++f) {
            if (f % 4096 == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
            const RunFrame frame = At(f).frame;
            for (py::ssize_t j = 0; j < n; ++j)
                for (int c = 0; c < 3; ++c) {
                    Real v = 0;
                    // Slot k lies (k - 1) * 10 bytes into its array, so the y of slot 3 starts at
                    // 720 + 20 = 740.
                    std::memcpy(&v, frame.record.data() + ArrayAt[c] + (chosen[static_cast<std::size_t>(j)] - 1) * RealImageSize,
                                RealImageSize);
                    out(f, j, c) = v;
                }
        }
        return positions;
    }

    // A Simulation that goes on from frame k exactly as the recorded run did.
    py::object ContinueFrom(long long k) const {
        const Frame frame = At(k);
        // The package is looked up at the call, so loading this module does not need it.
        const py::object simulation = py::module_::import("orbelin").attr("Simulation");
        py::object sim = simulation(frame.Structure(), **SwitchArguments(frame.frame.switches));
        // The structure and switches do not say where in the run they belong, so the file, the
        // resolved index and the step are handed over separately.
        sim.attr("_take_up")(path, frame.index, frame.frame.step);
        return sim;
    }

    // In the file system's encoding, as PathArgument returns it. The constructor's parameter hides
    // this member, hence this->path there.
    std::string path;
    // The constructor either fills this or throws, so the methods use it without a null test.
    std::unique_ptr<RunFileReader> reader;
};

} // namespace

// With a system error number Python picks the matching OSError subclass and shows the file name.
// Without one, a plain OSError carries the text alone.
void RaiseOutputError(const OutputError& e, const std::string& path) {
    if (e.error != 0) RaiseOsError(e.error, path);
    PyErr_SetString(PyExc_OSError, e.what());
    throw py::error_already_set();
}

void BindRunFile(py::module_& m) {
    // No constructor is bound, so Python code gets frames only from a RunFile.
    py::class_<Frame>(m, "RunFrame", "One frame of a run file: the whole state after `step` steps.")
        .def_property_readonly("index", [](const Frame& f) { return f.index; }, "Its place in the file.")
        .def_property_readonly("step", [](const Frame& f) { return f.frame.step; }, "Steps done.")
        .def_property_readonly("path", [](const Frame& f) { return f.path; }, "The run file it was read from.")
        .def_property_readonly("time", [](const Frame& f) { return RealToPython(static_cast<Real>(f.frame.step) * f.Dt()); },
                               "step * dt, np.longdouble.")
        .def_property_readonly("structure", &Frame::Structure, "The structure, exactly as recorded.")
        .def_property_readonly("switches", [](const Frame& f) { return SwitchArguments(f.frame.switches); },
                               "kind, off, power_pe and blockade, as Simulation takes them.")
        .def_property_readonly("reason", [](const Frame& f) { return ReasonName(f.frame.reason); },
                               "Why it was written: start, every, change, end, fault, interrupt or time.")
        .def("__repr__", [](const Frame& f) {
            return "<orbelin.RunFrame " + std::to_string(f.index) + ": step " + std::to_string(f.frame.step) + ", " +
                   ReasonName(f.frame.reason) + ">";
        });

    // Both __getitem__ forms are tried in the order they are bound: a slice does not convert to an
    // integer, so it passes over At and reaches Slice.
    py::class_<RunFile>(m, "RunFile",
                        "A run file (.orbr) as a sequence of frames: len(), [k] with negative indices "
                        "and slices, iteration. A torn last frame (a run killed while writing) is not "
                        "counted; a frame that is damaged, or whose step is before the one of the frame "
                        "before it, raises ValueError when read. Opening answers Ctrl+C.")
        .def(py::init<const py::object&>(), py::arg("path"))
        .def("__len__", &RunFile::Length)
        .def("__getitem__", &RunFile::At, py::arg("k"))
        .def("__getitem__", &RunFile::Slice, py::arg("slice"))
        .def_property_readonly("path", [](const RunFile& r) { return r.path; }, "The run file's name.")
        .def_property_readonly("every", [](const RunFile& r) { return r.reader->every(); },
                               "The run kept a frame every this many steps.")
        .def_property_readonly("steps", &RunFile::Steps, "The step of every frame, a numpy int64 array.")
        .def("positions", &RunFile::Positions, py::arg("slots") = py::none(),
             "The positions of every frame as a (frames, slots, 3) np.longdouble array, for the "
             "slots listed (numbered 1 to 60; all 60 by default), without building structures.")
        .def("continue_from", &RunFile::ContinueFrom, py::arg("k"),
             "A Simulation holding frame k's structure and switches at its step. Recording "
             "into this same file continues the run from frame k, cutting off what followed, and "
             "gives the bytes of a run never stopped.")
        .def("__repr__", [](const RunFile& r) {
            return "<orbelin.RunFile '" + r.path + "': " + std::to_string(r.Length()) + " frames>";
        });
}
