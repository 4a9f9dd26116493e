/*
 * Lets Python run a structure step by step and read back its state, forces and measurements. The
 * constructor checks its arguments and copies the structure, so a run leaves the caller's object
 * as it was. Run turns Python arguments into run options, opens the output files, and advances the
 * copy with the GIL released. Afterwards it first stores the step count, the indicators and the
 * place in the run file, and then raises whatever ended the run. A guard flag keeps a second
 * thread from starting a run or copying the state in the meantime.
 */
#include "simulation_binding.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_errors.h"
#include "model/errors.h"
#include "model/fast_step.h"
#include "model/forces.h"
#include "model/global.h"
#include "model/integration.h"
#include "real_values.h"
#include "run/output_file.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"
#include "run/run_indicators.h"
#include "run/run_loop.h"
#include "run/run_setup.h"
#include "run/runnable_state.h"
#include "run/trajectory_writer.h"
#include "run_file_binding.h"
#include "storage/number_format.h"

namespace {

// The fast step's own thread limit as the module found it at its import: a
// simulation without `threads` runs with it.
int DefaultThreads = 1;

// A plain handle with no reference counting of its own: the reference made in BindSimulation is
// kept for the life of the process. It has to be set before RaiseFault can use it, which module
// setup sees to.
py::handle FaultType; // orbelin.FloatingPointFault

// Compares the files themselves, not the spelling of the paths, so a relative path or a link to
// the same file matches. A file that does not exist sets the error code and gives false instead of
// an exception.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// Builds the exception object first, because `step` has to be set on the instance before it is
// raised. PyErr_SetObject makes it the pending Python error, and error_already_set then carries
// that error through the C++ frames.
[[noreturn]] void RaiseFault(const std::string& message, long long step) {
    py::object fault = py::reinterpret_borrow<py::object>(FaultType)(message);
    fault.attr("step") = step;
    PyErr_SetObject(FaultType.ptr(), fault.ptr());
    throw py::error_already_set();
}

// One choice of the `engine` argument: the name is matched against the text from Python and given
// back by the `engine` property, and the function is what Run hands to the run loop as its step.
struct Engine {
    const char* name;
    void (*step)(StructureState&);
};

// The fast step gives the same bits as the literal reference step.
constexpr Engine Engines[] = {{"fast", FastIntegrationStep}, {"reference", IntegrationStep}};

// The reference points into the constant table above, so a Simulation may keep its address for as
// long as it lives.
const Engine& EngineNamed(const std::string& name) {
    for (const Engine& e : Engines)
        if (name == e.name) return e;
    throw py::value_error("engine is 'fast' or 'reference', not '" + name + "'");
}

// "pe", "pes1" and "pes2" as a comma-separated text or any iterable of them.
void SwitchOff(const py::handle& off, ModelSwitches& sw) {
    // Both forms are first gathered into one list of names, so the check further down serves the
    // text and the iterable alike.
    std::vector<std::string> names;
    if (py::isinstance<py::str>(off)) {
        const std::string list = off.cast<std::string>();
        std::size_t start = 0;
        // With "pe,pes1" the first pass finds the comma at 2, takes "pe" and moves start to 3; the
        // second finds no comma, takes the rest, "pes1", and ends. Spaces are not trimmed, so "pe,
        // pes1" is refused for " pes1", and a trailing comma is refused for an empty name. An
        // empty text switches nothing off.
        while (!list.empty()) {
            const std::size_t comma = list.find(',', start);
            names.push_back(list.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    } else {
        if (!py::isinstance<py::iterable>(off))
            throw py::type_error("off is a text like 'pe,pes1' or a list of 'pe', 'pes1' and "
                                 "'pes2', not " + std::string(py::repr(off)));
        for (const py::handle item : off) names.push_back(py::str(item));
    }
    // Flags are only ever set here, so a repeated name does no harm. An unknown name throws after
    // earlier names have taken effect, which is harmless in the constructor because the unfinished
    // object is dropped.
    for (const std::string& name : names) {
        if (name == "pe") sw.pe_off = true;
        else if (name == "pes1") sw.pes1_off = true;
        else if (name == "pes2") sw.pes2_off = true;
        else throw py::value_error("off takes 'pe', 'pes1' and 'pes2', not '" + name + "'");
    }
}

// A whole number from Python: int, np.int64 and anything else with
// __index__, but not True or False.
long long WholeNumber(const py::handle& value, const char* name) {
    // True and False are ruled out first because Python's bool is a kind of int and would pass the
    // index check as 1 or 0.
    if (!IsTruthValue(value) && PyIndex_Check(value.ptr())) {
        PyObject* index = PyNumber_Index(value.ptr());
        if (index == nullptr) throw py::error_already_set(); // __index__ itself failed
        // PyNumber_Index returns a new reference; stealing it here means it is released on each
        // way out, the throw included.
        const py::int_ number = py::reinterpret_steal<py::int_>(index);
        const long long n = PyLong_AsLongLong(number.ptr());
        // -1 is both a valid result and the error mark of PyLong_AsLongLong, so the pending error
        // decides. A real -1 is returned and left to the caller's range check, such as steps < 0
        // in Run.
        if (!(n == -1 && PyErr_Occurred())) return n;
        // The pending OverflowError must be cleared before more Python calls are made to build the
        // message, and the ValueError takes its place.
        PyErr_Clear();
        throw py::value_error(std::string(name) + " is too large: " + std::string(py::str(value)));
    }
    throw py::type_error(std::string(name) + " is a whole number, not " +
                         std::string(py::repr(value)));
}

bool TruthValue(const py::handle& value, const char* name) {
    // The type is tested before the conversion because py::bool_ goes by Python's truth rules: it
    // would take the text 'False' as true.
    if (IsTruthValue(value))
        return py::cast<bool>(py::bool_(py::reinterpret_borrow<py::object>(value)));
    throw py::type_error(std::string(name) + " is True or False, not " +
                         std::string(py::repr(value)));
}

// Checks the type only; whether the text is one of the choices is for the caller. `choices` is
// wording for the message: the number 3 given as engine reads "engine is 'fast' or 'reference',
// not 3".
std::string Text(const py::handle& value, const char* name, const char* choices) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    throw py::type_error(std::string(name) + " is " + choices + ", not " +
                         std::string(py::repr(value)));
}

// Returns a reference into the Python object, not a copy. The constructor copies it straight into
// its own state, while the argument still keeps the object alive.
const StructureState& StartState(const py::handle& structure) {
    if (!py::isinstance<StructureState>(structure))
        throw py::type_error("structure is an orbelin.Structure (orbelin.load(...) or "
                             "orbelin.Structure()), not " +
                             std::string(py::str(py::type::handle_of(structure).attr("__name__"))));
    const StructureState& s = structure.cast<const StructureState&>();
    // A loaded file may hold anything; a run from NaN or an infinity would
    // give numbers that mean nothing.
    if (const std::optional<UnrunnableValue> bad = FirstUnrunnableValue(s)) {
        std::string what;
        switch (bad->place) {
        case UnrunnableValue::Place::Dt: what = "dt"; break;
        case UnrunnableValue::Place::Constant: what = std::string("constant ") + bad->constant; break;
        case UnrunnableValue::Place::Particle: {
            const char* const columns[] = {"x", "y", "z", "ux", "uy", "uz"};
            // Slots count from 1 and the rows of the numpy arrays from 0, so the message gives
            // both: slot 1 is row 0.
            what = std::string(columns[bad->field]) + " of slot " + std::to_string(bad->slot) + " (row " +
                   std::to_string(bad->slot - 1) + ")";
            break;
        }
        }
        throw py::value_error("the structure's " + what + " is " + std::string(py::str(RealToPython(bad->value))) +
                              ": a run needs finite numbers");
    }
    return s;
}

// The range constants place shells at r = C / 1.029 and are divided by in
// every pair's terms, whichever group the pair's source is in.
std::string ExplainFault(const std::string& message, const StructureState& s) {
    // Called only once a run or a force calculation has already faulted, to add a likely cause to
    // the message. The first constant in this order that is not positive is named: with B2 = 1, C2
    // = 0 and D2 = -1 the message speaks of C2 alone.
    const std::pair<const char*, Real> range[] = {{"B2", s.B2}, {"C2", s.C2}, {"D2", s.D2},
                                                  {"B3", s.B3}, {"C3", s.C3}, {"D3", s.D3}};
    for (const auto& [name, value] : range)
        if (!(value > 0))
            return message + " (" + name + " is " + FormatReal(value, '.') +
                   ": range constants B2 to D3 must be positive, even for a group with no "
                   "particle present)";
    return message;
}

// The indicators of a run as Python sees them: reals as np.longdouble,
// escape_step None when nothing escaped.
py::dict IndicatorDict(const RunIndicators& v) {
    py::dict d;
    d["r_max"] = RealToPython(v.r_max);
    d["d_min"] = RealToPython(v.d_min);
    // The optional is read only when it holds a step, so an escape at step 0 stays distinct from
    // no escape at all: the one gives 0, the other None.
    d["escape_step"] = v.escape_step ? py::object(py::int_(*v.escape_step)) : py::none();
    d["escape_radius"] = RealToPython(v.escape_radius);
    d["kinetic_energy_start"] = RealToPython(v.kinetic_energy_start);
    d["kinetic_energy_end"] = RealToPython(v.kinetic_energy_end);
    d["megno"] = RealToPython(v.megno);
    d["lyapunov"] = RealToPython(v.lyapunov);
    return d;
}

// Holds the state together with the number of steps that led to it and, where there is one, the
// run file frame it matches. These three have to move together: a change to the state that leaves
// `continuation` standing would let a later recording join a frame it does not follow from.
class Simulation {
public:
    // The state is declared before the engine and so is set up first: a bad structure is reported
    // ahead of a bad engine name. The remaining arguments are checked in the body, and any failure
    // there leaves no Simulation behind.
    Simulation(const py::handle& structure, const py::handle& kindArgument, const py::handle& off,
               const py::handle& powerPe, const py::handle& blockade, const py::handle& engineName,
               const py::object& threads)
        : state(StartState(structure)),
          engine(&EngineNamed(Text(engineName, "engine", "'fast' or 'reference'"))) {
        const std::string kind = Text(kindArgument, "kind", "'gravon' or 'taon'");
        if (kind != "gravon" && kind != "taon")
            throw py::value_error("kind is 'gravon' or 'taon', not '" + kind + "'");
        ModelSwitches& sw = state.Switches;
        // The copied structure brings its own switches along; they are reset so that the arguments
        // given here alone decide the model.
        sw = ModelSwitches{};
        sw.Zivuzudu = kind == "taon";
        SwitchOff(off, sw);
        sw.power_pe = TruthValue(powerPe, "power_pe");
        sw.blockade = TruthValue(blockade, "blockade");
        if (!threads.is_none()) {
            // Tested ahead of WholeNumber, whose message does not mention that None is allowed
            // here.
            if (py::isinstance<py::bool_>(threads) || !PyIndex_Check(threads.ptr()))
                throw py::type_error("threads is a whole number or None");
            const long long n = WholeNumber(threads, "threads");
            // The range is checked while n is still a long long, so the narrowing to int below
            // cannot lose anything.
            if (n < 1 || n > MaxFastStepThreads)
                throw py::value_error("threads is from 1 to " + std::to_string(MaxFastStepThreads) +
                                      ", not " + std::to_string(n));
            threadLimit = static_cast<int>(n);
        }
    }

    // Plain argument checks come before the guard and before any file is opened, so a wrong
    // `steps`, `every`, `stop` or `escape_radius` touches nothing on disk. The return value counts
    // the steps of this call, not the total since the start.
    long long Run(long long steps, const py::object& trajectory, long long every, const py::object& record,
                  bool measure, const py::object& escapeRadius, const py::object& stop) {
        if (steps < 0) throw py::value_error("steps must be 0 or more");
        if (!stop.is_none() && !(py::hasattr(stop, "is_set") && PyCallable_Check(stop.attr("is_set").ptr())))
            throw py::type_error("stop is a threading.Event or None, not " + std::string(py::repr(stop)));
        if (every < 1) throw py::value_error("every must be 1 or more");
        // -1 stands for a radius that was not given. It cannot clash with a real one, since the
        // next line refuses negative values, and that line looks at the argument again so as not
        // to refuse the mark itself.
        const Real radius = escapeRadius.is_none() ? -1 : FiniteRealFromPython(escapeRadius, "escape_radius");
        if (!escapeRadius.is_none() && radius < 0) throw py::value_error("escape_radius must be 0 or more");
        // Taken before the files are opened, so a call made while another thread runs this
        // simulation fails without touching them. Its destructor lowers the flag on every way out,
        // exceptions included.
        Busy busy(*this);
        RunSetupOptions options;
        options.step = engine->step;
        options.every = every;
        std::string recordPath;
        if (!record.is_none()) {
            recordPath = PathArgument(record);
            try {
                // A simulation taken up from a frame of this file continues its run.
                if (continuation && SameFile(continuation->path, recordPath)) {
                    // Looked at before the file is cut back: a refusal changes nothing.
                    const long long kept = RunFileReader(recordPath).every();
                    if (kept != every)
                        throw py::value_error("the run file keeps a frame every " + std::to_string(kept) +
                                              " steps: run with every=" + std::to_string(kept));
                    // The frame is the one the current state belongs to, set by TakeUp or by the
                    // previous recorded run, so the new frames follow on from it.
                    options.record = RunFileWriter::ContinueAt(recordPath, continuation->frame);
                } else {
                    // Any other path starts a new recording, also when the simulation was taken up
                    // from a different run file.
                    options.record = RunFileWriter::Create(recordPath, every);
                }
            } catch (const OutputError& e) {
                RaiseOutputError(e, recordPath);
            } catch (const RunFileError& e) {
                throw py::value_error(e.what());
            }
        }
        std::string path;
        if (!trajectory.is_none()) {
            path = PathArgument(trajectory);
            const auto format = TrajectoryFormatOf(path);
            if (!format) throw py::value_error("a trajectory is a .xyz or .csv file");
            options.trajectory = path;
            options.format = *format;
        }
        options.indicators = measure;
        options.escapeRadius = radius;

        // Between steps, now and then: Python handles its signals (Ctrl+C),
        // its other threads run and the run looks whether another thread
        // asked it to stop (Ctrl+C reaches only the main thread).
        bool interrupted = false; // a Python error is set: raised after the run
        // Called from within the run while the GIL is released, so it takes the GIL before
        // touching Python. It returns true to go on. The captured references are to locals and an
        // argument of Run, which outlive the run object declared further down.
        options.keepGoing = [&interrupted, &stop] {
            py::gil_scoped_acquire held;
            interrupted = PyErr_CheckSignals() != 0;
            // A raised signal ends the run at once, and without a `stop` object there is nothing
            // more to ask.
            if (interrupted || stop.is_none()) return !interrupted;
            PyObject* set = PyObject_CallMethod(stop.ptr(), "is_set", nullptr);
            // Three outcomes: 0 goes on, 1 ends the run without an error, and -1 means that is_set
            // or the truth test raised. In the last case the Python error stays pending and
            // `interrupted` makes Run throw it afterwards.
            const int asked = set ? PyObject_IsTrue(set) : -1;
            Py_XDECREF(set);
            interrupted = asked < 0;
            return asked == 0;
        };
        std::optional<RunSetup> run;
        try {
            run.emplace(std::move(options), state.Switches);
        } catch (const OutputError& e) {
            RaiseOutputError(e, path);
        }
        // The limit belongs to the fast step and not to one simulation, so it is set before each
        // run; otherwise a simulation without `threads` would take over the limit an earlier one
        // had set.
        SetFastStepThreads(threadLimit > 0 ? threadLimit : DefaultThreads);
        RunOutcome outcome;
        {
            // The block ends right after the run so that the GIL is held again before any Python
            // object below is made, and also when the run throws.
            py::gil_scoped_release released;
            outcome = run->Run(state, steps, done);
        }
        // The bookkeeping from here to the continuation comes before any of the raises below.
        // After a fault, a write error or Ctrl+C the simulation then still agrees with its state,
        // and the caller can read it or run on.
        done += outcome.done;
        const RunIndicators* measured = run->indicators();
        indicators = measured ? py::object(IndicatorDict(*measured)) : py::object(py::none());
        // Dropped even when this run recorded nothing: the state has moved on, so it no longer
        // matches the old frame. A later recording into that path then starts a new file.
        continuation.reset();
        // Frames count from 0, so the last one is the count less one: after 5 frames the state is
        // that of frame 4.
        if (run->record()) continuation = Continuation{recordPath, run->record()->frameCount() - 1};
        // Comes first because the error is already pending in the interpreter and has to be handed
        // on before another one is raised.
        if (interrupted) throw py::error_already_set();
        // `done` already includes this run: a fault after 7 more steps on top of 100 reports step
        // 107.
        if (outcome.end == RunEnd::Fault) RaiseFault(ExplainFault(outcome.fault, state), done);
        // An empty failedFile stands for the trajectory, so its path is named instead.
        if (!outcome.writeError.empty())
            RaiseOsErrorWithReason(outcome.writeError, outcome.failedFile.empty() ? path : outcome.failedFile);
        return outcome.done;
    }

    // Takes up the run of a run file at its frame `frame`, after `step` steps.
    void TakeUp(const std::string& path, long long frame, long long step) {
        // Only notes where the state came from and does not load it. The caller must have built
        // this simulation from that very frame, or a run recorded into the file would continue
        // from a different state.
        continuation = Continuation{path, frame};
        done = step;
    }

    // Works on the current state without advancing it. Absent slots are skipped and keep the
    // starting value of the arrays, the 0 promised to Python; a fault in one slot's force ends the
    // whole call.
    py::array_t<Real> Forces() {
        Busy busy(*this);
        SlotArray<Real> fx, fy, fz;
        try {
            for (int k = 1; k <= MaxSlots; ++k) {
                if (!state.IsPresent(k)) continue;
                fx[k] = ForceX(state, k);
                fy[k] = ForceY(state, k);
                fz[k] = ForceZ(state, k);
            }
        } catch (const ArithmeticFault& e) {
            RaiseFault(ExplainFault(e.what(), state), done);
        }
        return SlotColumns(fx, fy, fz);
    }

    StructureState Structure() {
        // The returned copy is made before this guard is destroyed, so the copying itself is
        // covered.
        Busy busy(*this);
        return state;
    }

    long long Step() const { return done; }
    py::object Indicators() const { return indicators; }
    // One multiplication instead of a running sum, so rounding does not build up over the steps:
    // 1000 steps at dt 0.5 give 500.
    py::object Time() const { return RealToPython(static_cast<Real>(done) * state.Dt); }
    std::string Kind() const { return state.Switches.Zivuzudu ? "taon" : "gravon"; }
    // Built from the flags, so the order is fixed and repeats are gone: off='pes1,pe,pe' reads
    // back as ('pe', 'pes1').
    py::tuple Off() const {
        py::list names;
        if (state.Switches.pe_off) names.append("pe");
        if (state.Switches.pes1_off) names.append("pes1");
        if (state.Switches.pes2_off) names.append("pes2");
        return py::tuple(names);
    }
    bool PowerPe() const { return state.Switches.power_pe; }
    bool Blockade() const { return state.Switches.blockade; }
    std::string EngineName() const { return engine->name; }
    // Gives back the argument and not the count in effect: None where the default applies.
    py::object Threads() const { return threadLimit > 0 ? py::object(py::int_(threadLimit)) : py::object(py::none()); }

private:
    // A run gives up the GIL: other Python threads must not touch the state
    // meanwhile.
    class Busy {
    public:
        // A refused guard throws before it sets the flag, and its destructor then does not run, so
        // the flag of the run in progress stays up. A plain bool is enough because it is read and
        // written with the GIL held.
        explicit Busy(Simulation& sim) : sim(sim) {
            if (sim.running) throw std::runtime_error("the simulation is running in another thread");
            sim.running = true;
        }
        ~Busy() { sim.running = false; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        Simulation& sim;
    };

    StructureState state;
    py::object indicators = py::none(); // of the last run, when it measured them
    // Points into the Engines table and is set for good by the constructor.
    const Engine* engine;
    int threadLimit = 0; // 0: the default
    long long done = 0;  // completed steps
    bool running = false;
    // The run file and frame this simulation's state is from: a run recorded
    // into that file continues its run.
    struct Continuation {
        std::string path;
        long long frame;
    };
    // Empty until TakeUp or a recorded run fills it.
    std::optional<Continuation> continuation;
};

} // namespace

void BindSimulation(py::module_& m) {
    // Read before any simulation can run, since each run overwrites the fast step's limit.
    DefaultThreads = FastStepThreads();
    FaultType = PyErr_NewExceptionWithDoc(
        "orbelin.FloatingPointFault",
        "An arithmetic fault of the 80-bit computation, with the program's message. `step` is "
        "the number of steps completed; the simulation holds that state.",
        PyExc_ArithmeticError, nullptr);
    m.attr("FloatingPointFault") = FaultType;
    m.def(
        "_real_text", [](const py::handle& value) { return TrajectoryNumber(RealFromPython(value)); },
        "A number as the trajectories write it: 21 significant digits, which read back exactly.");

    // The arguments are taken as plain Python objects so that the constructor's own checks word
    // the errors, instead of pybind11's general message about argument types that do not match.
    py::class_<Simulation>(m, "Simulation",
                           "A structure being run, with its own copy of the structure.")
        .def(py::init<const py::object&, const py::object&, const py::object&, const py::object&,
                      const py::object&, const py::object&, const py::object&>(),
             py::arg("structure"), py::arg("kind") = "gravon", py::arg("off") = py::tuple(),
             py::arg("power_pe") = false, py::arg("blockade") = true, py::arg("engine") = "fast",
             py::arg("threads") = py::none(),
             "A simulation of a copy of `structure` (an orbelin.Structure; its dt, constants, "
             "positions and velocities must be finite numbers), with the model switches of the "
             "program's main window:\n\n"
             "kind: 'gravon' (the default, 'Ruzezizive': every pair term has the sign -1) or "
             "'taon' ('Zivuzudu': the sign depends on whether the two slot numbers are both odd "
             "or both even).\n"
             "off: the interactions switched off, any of 'pe' (group 1's source term), 'pes1' "
             "(group 2's), 'pes2' (group 3's), as a text 'pe,pes1' or a list; none by default.\n"
             "power_pe: True for the power form of PE (\"v\"-PE), False (default) for the "
             "exponential form (E).\n"
             "blockade: True (default) holds particles as the program's Blockade rule does.\n"
             "engine: 'fast' (default) or 'reference', the literal step of the program; both "
             "give the same bits.\n"
             "threads: the threads the fast step may use on a large structure (1 to the "
             "maximum), None (default) for one per core; any count gives the same bits.")
        .def(
            "run",
            [](Simulation& s, const py::object& steps, const py::object& trajectory,
               const py::object& every, const py::object& record, bool indicators,
               const py::object& escapeRadius, const py::object& stop) {
                // `steps` and `every` go through WholeNumber here, so Run itself receives plain
                // integers and has only their ranges to check.
                return s.Run(WholeNumber(steps, "steps"), trajectory, WholeNumber(every, "every"),
                             record, indicators, escapeRadius, stop);
            },
            py::arg("steps"), py::arg("trajectory") = py::none(), py::arg("every") = 1,
            py::arg("record") = py::none(), py::arg("indicators") = false,
            py::arg("escape_radius") = py::none(), py::arg("stop") = py::none(),
             "Advances `steps` steps and returns the steps done. With `trajectory` (a .xyz or .csv "
             "file) it writes the state before the first step, after every `every`-th step and "
             "at the end. With `record` (a .orbr run file) it keeps the run exactly, frame by frame "
             "at the same steps and at every change; a simulation from RunFile.continue_from(k) "
             "recording into that same file continues its run from frame k. Files are locked "
             "while written. Other Python threads run meanwhile; Ctrl+C stops after the step in "
             "progress with KeyboardInterrupt. With `indicators` the run measures r_max, d_min, "
             "escape_step (beyond `escape_radius` from the centroid, by default 10 x the start's "
             "largest distance), kinetic_energy_start/_end, megno and lyapunov, given afterwards "
             "(after a fault too) by `indicators`. With `stop` (a threading.Event) set by another "
             "thread, the run ends after the step in progress (it looks every 20 ms) and "
             "returns the steps done.")
        .def("_take_up", &Simulation::TakeUp, py::arg("path"), py::arg("frame"), py::arg("step"))
        .def("forces", &Simulation::Forces,
             "The (60, 3) forces on the particles in the current state (0 for absent slots).")
        .def_property_readonly("structure", &Simulation::Structure, "A copy of the current state.")
        .def_property_readonly("step", &Simulation::Step, "The number of steps done.")
        .def_property_readonly("indicators", &Simulation::Indicators,
                               "A dict of the indicators the last run measured (run with "
                               "indicators=True), None otherwise.")
        .def_property_readonly("time", &Simulation::Time,
                               "The simulated time: steps done times dt, np.longdouble, as the "
                               "trajectory files give it.")
        .def_property_readonly("kind", &Simulation::Kind)
        .def_property_readonly("off", &Simulation::Off)
        .def_property_readonly("power_pe", &Simulation::PowerPe)
        .def_property_readonly("blockade", &Simulation::Blockade)
        .def_property_readonly("engine", &Simulation::EngineName)
        .def_property_readonly("threads", &Simulation::Threads)
        .def("__repr__", [](const Simulation& s) {
            return "<orbelin.Simulation: " + s.Kind() + ", " + s.EngineName() + " engine, step " +
                   std::to_string(s.Step()) + ">";
        });
}
