// orbelin-replay: runs a structure file forward without the window, for checks
// and benchmarks. The program itself takes no command line; this tool does.
// Its options are listed in Usage below (--help prints them).
//
// OUT is written with IN's state before the first step, so its room on the
// disk is taken before the trajectory can fill it, and again with the last
// completed step when the run ends.
//
// Exit status: 0 done; 1 an arithmetic fault or a failed trajectory write (OUT
// holds the last completed step); 2 bad arguments or a file error (OUT not
// written when IN fails); 130 stopped by SIGINT or SIGTERM after the step in
// progress (OUT holds it).

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/errors.h"
#include "model/fast_step.h"
#include "model/global.h"
#include "model/integration.h"
#include "storage/structure_file.h"
#include "run/run_loop.h"
#include "run/trajectory_writer.h"

namespace {

#ifndef ORBELIN_VERSION
#define ORBELIN_VERSION "0"
#endif

constexpr const char* Usage =
    "usage: orbelin-replay IN.orbl OUT.orbl --steps N [options]\n"
    "Runs the structure in IN.orbl N steps forward and writes the result to OUT.orbl.\n"
    "\n"
    "  --steps N                 the number of steps (required)\n"
    "  --kind gravon|taon        the particle kind (default gravon)\n"
    "  --off pe,pes1,pes2        switch interactions off\n"
    "  --power-pe                PE by the power law instead of the exponential\n"
    "  --no-blockade             let blocked particles move\n"
    "  --engine fast|reference   the integration step (default fast, same bits)\n"
    "  --threads N               the fast step on N threads (default one per core)\n"
    "  --trajectory FILE.xyz|FILE.csv\n"
    "                            write the state before the first step, after every\n"
    "                            K-th step and at the end of the run\n"
    "  --every K                 a trajectory frame every K steps (default 1)\n"
    "  --quiet                   no progress line on a terminal\n"
    "  -h, --help                show this help and end\n"
    "  --version                 show the version and end\n"
    "\n"
    "Exit status: 0 done; 1 an arithmetic fault or a failed trajectory write (OUT\n"
    "holds the last completed step); 2 bad arguments or a file error; 130 stopped\n"
    "by SIGINT or SIGTERM (OUT holds the last completed step).\n";

struct Engine {
    const char* name;
    void (*step)(StructureState&);
};

// The first engine is the default: the fast step, which gives the same bits
// as the literal reference step.
constexpr Engine Engines[] = {
    {"fast", FastIntegrationStep},
    {"reference", IntegrationStep},
};

struct Options {
    std::string in, out;
    long long steps = -1;
    ModelSwitches switches; // gravons, all interactions on, exponential PE, Blockade
    const Engine* engine = &Engines[0];
    std::string trajectory; // none when empty
    TrajectoryFormat format = TrajectoryFormat::Xyz;
    long long every = -1; // not given
    int threads = 0;      // not given: the fast step's default
    bool quiet = false;
    bool help = false, version = false; // answer and end
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

long long ParseSteps(std::string_view text) {
    long long n = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 0)
        throw UsageError("--steps needs a whole number of 0 or more, not '" + std::string(text) + "'");
    return n;
}

// A whole number from `least` to `most`; `what` names it in the message.
long long ParseCount(std::string_view text, const char* what, long long least, long long most) {
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < least || n > most)
        throw UsageError(std::string(what) + " needs a whole number from " + std::to_string(least) +
                         " to " + std::to_string(most) + ", not '" + std::string(text) + "'");
    return n;
}

void ParseOff(std::string_view list, ModelSwitches& sw) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma - start);
        if (item == "pe") sw.CheckBox1 = true;
        else if (item == "pes1") sw.CheckBox2 = true;
        else if (item == "pes2") sw.CheckBox3 = true;
        else throw UsageError("--off takes pe, pes1 and pes2, not '" + std::string(item) + "'");
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

Options ParseArguments(const std::vector<std::string_view>& args) {
    Options o;
    std::vector<std::string_view> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size()) throw UsageError(std::string(a) + " needs a value");
            return args[++i];
        };
        if (a == "--steps") {
            o.steps = ParseSteps(value());
        } else if (a == "--kind") {
            const std::string_view kind = value();
            if (kind == "gravon") o.switches.Zivuzudu = false;
            else if (kind == "taon") o.switches.Zivuzudu = true;
            else throw UsageError("--kind is gravon or taon, not '" + std::string(kind) + "'");
        } else if (a == "--off") {
            ParseOff(value(), o.switches);
        } else if (a == "--power-pe") {
            o.switches.CheckBox4 = true;
        } else if (a == "--no-blockade") {
            o.switches.Blockade = false;
        } else if (a == "--engine") {
            const std::string_view name = value();
            o.engine = nullptr;
            for (const Engine& e : Engines)
                if (name == e.name) o.engine = &e;
            if (!o.engine) throw UsageError("unknown engine '" + std::string(name) + "'");
        } else if (a == "--trajectory") {
            o.trajectory = value();
            const auto format = TrajectoryFormatOf(o.trajectory);
            if (!format)
                throw UsageError("--trajectory writes .xyz or .csv files, not '" + o.trajectory + "'");
            o.format = *format;
        } else if (a == "--every") {
            o.every = ParseCount(value(), "--every", 1, 1LL << 62);
        } else if (a == "--threads") {
            o.threads = static_cast<int>(ParseCount(value(), "--threads", 1, MaxFastStepThreads));
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option '" + std::string(a) + "'");
        } else {
            files.push_back(a);
        }
    }
    if (o.help || o.version) return o;
    if (files.size() != 2)
        throw UsageError("usage: orbelin-replay IN.orbl OUT.orbl --steps N [options]; "
                         "'orbelin-replay --help' lists them");
    if (o.steps < 0) throw UsageError("--steps N is required");
    if (o.every >= 0 && o.trajectory.empty()) throw UsageError("--every needs --trajectory");
    o.in = files[0];
    o.out = files[1];
    return o;
}

void Fail(const std::string& message) {
    std::fprintf(stderr, "orbelin-replay: %s\n", message.c_str());
}

bool WriteOut(StructureState& s, const std::string& out) {
    try {
        FillStructureRecord(s);
        WriteStructureFile(s, out);
        return true;
    } catch (const IoError& e) {
        Fail(out + ": " + e.what());
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    // From here on Ctrl+C ends the run cleanly after the step in progress.
    CatchInterrupts();
    Options o;
    try {
        o = ParseArguments(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        Fail(e.what());
        return 2;
    }
    if (o.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (o.version) {
        std::printf("orbelin-replay %s\n", ORBELIN_VERSION);
        return 0;
    }

    StructureState s;
    try {
        if (!ReadStructureFile(s, o.in)) {
            Fail("cannot open '" + o.in + "'");
            return 2;
        }
    } catch (const IoError& e) {
        Fail(o.in + ": " + e.what());
        return 2;
    }
    LoadStructureRecord(s);
    s.Switches = o.switches;

    std::unique_ptr<TrajectoryWriter> trajectory;
    if (!o.trajectory.empty()) {
        trajectory = std::make_unique<TrajectoryWriter>(o.trajectory, o.format, s.Switches);
        if (!trajectory->ok()) {
            Fail("cannot create '" + o.trajectory + "': " + trajectory->error());
            return 2;
        }
    }
    // OUT takes its room before the trajectory can fill the disk; at the end
    // it is rewritten in that room if need be.
    if (!WriteOut(s, o.out)) {
        trajectory.reset();
        if (!o.trajectory.empty()) std::remove(o.trajectory.c_str());
        return 2;
    }
    if (o.threads > 0) SetFastStepThreads(o.threads);

    RunPlan plan;
    plan.steps = o.steps;
    plan.every = o.every > 0 ? o.every : 1;
    plan.step = o.engine->step;
    plan.trajectory = trajectory.get();
    plan.progress = !o.quiet && isatty(2);
    const RunOutcome run = RunSteps(s, plan);

    int status = 0;
    const std::string after = " after " + std::to_string(run.done) + " steps";
    if (run.end == RunOutcome::End::Fault) {
        Fail(run.fault + after);
        status = 1;
    } else if (run.end == RunOutcome::End::Interrupted) {
        Fail("interrupted" + after);
        status = 130;
    }
    if (!run.writeError.empty()) {
        Fail(o.trajectory + ": " + run.writeError + after);
        status = 1;
    }

    return WriteOut(s, o.out) ? status : 2;
}
