#include "simulation_binding.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "file_errors.h"
#include "model/errors.h"
#include "model/fast_step.h"
#include "model/forces.h"
#include "model/global.h"
#include "model/integration.h"
#include "real_values.h"
#include "trajectory_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a run computes with the GIL released before it takes the GIL back
// to let Python handle signals (Ctrl+C) and switch threads.
constexpr auto SignalCheckInterval = std::chrono::milliseconds(20);

// The fast step's own thread limit as the module found it at its import: a
// simulation without `threads` runs with it.
int DefaultThreads = 1;

py::handle FaultType; // orbelin.FloatingPointFault

[[noreturn]] void RaiseFault(const std::string& message, long long step) {
    py::object fault = py::reinterpret_borrow<py::object>(FaultType)(message);
    fault.attr("step") = step;
    PyErr_SetObject(FaultType.ptr(), fault.ptr());
    throw py::error_already_set();
}

struct Engine {
    const char* name;
    void (*step)(StructureState&);
};

// The fast step gives the same bits as the literal reference step.
constexpr Engine Engines[] = {{"fast", FastIntegrationStep}, {"reference", IntegrationStep}};

const Engine& EngineNamed(const std::string& name) {
    for (const Engine& e : Engines)
        if (name == e.name) return e;
    throw py::value_error("engine is 'fast' or 'reference', not '" + name + "'");
}

// "pe", "pes1" and "pes2" as a comma-separated text or any iterable of them.
void SwitchOff(const py::handle& off, ModelSwitches& sw) {
    std::vector<std::string> names;
    if (py::isinstance<py::str>(off)) {
        const std::string list = off.cast<std::string>();
        std::size_t start = 0;
        while (!list.empty()) {
            const std::size_t comma = list.find(',', start);
            names.push_back(list.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    } else {
        for (const py::handle item : off) names.push_back(py::str(item));
    }
    for (const std::string& name : names) {
        if (name == "pe") sw.CheckBox1 = true;
        else if (name == "pes1") sw.CheckBox2 = true;
        else if (name == "pes2") sw.CheckBox3 = true;
        else throw py::value_error("off takes 'pe', 'pes1' and 'pes2', not '" + name + "'");
    }
}

class Simulation {
public:
    Simulation(const StructureState& structure, const std::string& kind, const py::handle& off,
               bool powerPe, bool blockade, const std::string& engine, const py::object& threads)
        : state(structure), engine(&EngineNamed(engine)) {
        if (kind != "gravon" && kind != "taon")
            throw py::value_error("kind is 'gravon' or 'taon', not '" + kind + "'");
        ModelSwitches& sw = state.Switches;
        sw = ModelSwitches{};
        sw.Zivuzudu = kind == "taon";
        SwitchOff(off, sw);
        sw.CheckBox4 = powerPe;
        sw.Blockade = blockade;
        if (!threads.is_none()) {
            if (!py::isinstance<py::int_>(threads) || py::isinstance<py::bool_>(threads))
                throw py::type_error("threads is a whole number or None");
            const long long n = threads.cast<long long>();
            if (n < 1 || n > MaxFastStepThreads)
                throw py::value_error("threads is from 1 to " + std::to_string(MaxFastStepThreads) +
                                      ", not " + std::to_string(n));
            threadLimit = static_cast<int>(n);
        }
    }

    long long Run(long long steps, const py::object& trajectory, long long every) {
        if (steps < 0) throw py::value_error("steps must be 0 or more");
        if (every < 1) throw py::value_error("every must be 1 or more");
        Busy busy(*this);
        std::string path;
        std::unique_ptr<TrajectoryWriter> writer;
        if (!trajectory.is_none()) {
            path = PathArgument(trajectory);
            const auto format = TrajectoryFormatOf(path);
            if (!format) throw py::value_error("a trajectory is a .xyz or .csv file");
            writer = std::make_unique<TrajectoryWriter>(path, *format, state.Switches);
            if (!writer->ok()) RaiseOsErrorWithReason(writer->error(), path);
        }
        SetFastStepThreads(threadLimit > 0 ? threadLimit : DefaultThreads);

        long long completed = 0;
        std::string fault;
        bool interrupted = false;
        // Frames are numbered by the simulation's own step count; a fresh
        // simulation writes what orbelin-replay writes.
        if (writer) writer->WriteFrame(state, done);
        while (fault.empty() && (!writer || writer->ok()) && completed < steps) {
            {
                py::gil_scoped_release released;
                const Clock::time_point until = Clock::now() + SignalCheckInterval;
                do {
                    try {
                        engine->step(state);
                    } catch (const ArithmeticFault& e) {
                        // The step restored its working copy: the state is
                        // that of the last completed step.
                        fault = e.what();
                        break;
                    }
                    ++completed;
                    ++done;
                    if (writer && completed % every == 0 && !writer->WriteFrame(state, done)) break;
                } while (completed < steps && Clock::now() < until);
            }
            if (PyErr_CheckSignals() != 0) {
                interrupted = true;
                break;
            }
        }
        if (writer) {
            if (writer->ok() && writer->lastStep() != done) writer->WriteFrame(state, done);
            writer->Close();
        }
        if (interrupted) throw py::error_already_set();
        if (!fault.empty()) RaiseFault(fault, done);
        if (writer && !writer->ok()) RaiseOsErrorWithReason(writer->error(), path);
        return completed;
    }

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
            RaiseFault(e.what(), done);
        }
        return SlotColumns(fx, fy, fz);
    }

    StructureState Structure() {
        Busy busy(*this);
        return state;
    }

    long long Step() const { return done; }
    py::object Time() const { return RealToPython(static_cast<Real>(done) * state.Dt); }
    std::string Kind() const { return state.Switches.Zivuzudu ? "taon" : "gravon"; }
    py::tuple Off() const {
        py::list names;
        if (state.Switches.CheckBox1) names.append("pe");
        if (state.Switches.CheckBox2) names.append("pes1");
        if (state.Switches.CheckBox3) names.append("pes2");
        return py::tuple(names);
    }
    bool PowerPe() const { return state.Switches.CheckBox4; }
    bool Blockade() const { return state.Switches.Blockade; }
    std::string EngineName() const { return engine->name; }
    py::object Threads() const { return threadLimit > 0 ? py::object(py::int_(threadLimit)) : py::object(py::none()); }

private:
    // A run gives up the GIL: other Python threads must not touch the state
    // meanwhile.
    class Busy {
    public:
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
    const Engine* engine;
    int threadLimit = 0; // 0: the default
    long long done = 0;  // completed steps
    bool running = false;
};

} // namespace

void BindSimulation(py::module_& m) {
    DefaultThreads = FastStepThreads();
    FaultType = PyErr_NewExceptionWithDoc(
        "orbelin.FloatingPointFault",
        "An arithmetic fault of the 80-bit computation, with the program's message. `step` is "
        "the number of steps completed; the simulation holds that state.",
        PyExc_ArithmeticError, nullptr);
    m.attr("FloatingPointFault") = FaultType;

    py::class_<Simulation>(m, "Simulation",
                           "A structure being run, with its own copy of the structure.")
        .def(py::init<const StructureState&, const std::string&, const py::handle&, bool, bool,
                      const std::string&, const py::object&>(),
             py::arg("structure"), py::arg("kind") = "gravon", py::arg("off") = py::tuple(),
             py::arg("power_pe") = false, py::arg("blockade") = true, py::arg("engine") = "fast",
             py::arg("threads") = py::none())
        .def("run", &Simulation::Run, py::arg("steps"), py::arg("trajectory") = py::none(),
             py::arg("every") = 1,
             "Advances `steps` steps and returns the steps done. With `trajectory` (a .xyz or .csv "
             "file) it writes the state before the first step, after every `every`-th step and "
             "at the end. Other Python threads run meanwhile; Ctrl+C stops after the step in "
             "progress with KeyboardInterrupt.")
        .def("forces", &Simulation::Forces,
             "The (60, 3) forces on the particles in the current state (0 for absent slots).")
        .def_property_readonly("structure", &Simulation::Structure, "A copy of the current state.")
        .def_property_readonly("step", &Simulation::Step, "The number of steps done.")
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
