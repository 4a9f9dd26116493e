// orbelin-replay: runs a structure file forward without the window, for checks
// and benchmarks. The program itself takes no command line; this tool does.
// Its options are listed in Usage below (--help prints them).
//
// OUT is written with the start state before the first step, so its room on
// the disk is taken before the trajectory can fill it, again at every
// checkpoint and with the last completed step when the run ends. A run file
// (--record) keeps the run frame by frame; --resume continues a run from it
// after a kill, ending with the very bytes of an uninterrupted run.
//
// Exit status: 0 done; 1 an arithmetic fault, a failed write (OUT holds the
// last completed step) or a start state that cannot be run; 2 bad arguments,
// a file error or an output in use by another run (OUT not written when IN
// fails); 130 stopped by SIGINT or SIGTERM after the step in progress (OUT
// holds it).

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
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
#include "run/locked_structure_file.h"
#include "run/output_file.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"
#include "run/run_loop.h"
#include "run/run_resumption.h"
#include "run/run_setup.h"
#include "run/runnable_state.h"
#include "run/run_indicators.h"
#include "run/trajectory_writer.h"
#include "storage/io_error.h"
#include "storage/structure_file.h"

namespace {

#ifndef ORBELIN_VERSION
#define ORBELIN_VERSION "0"
#endif

constexpr const char* Usage =
    "usage: orbelin-replay IN.orbl OUT.orbl --steps N [options]\n"
    "       orbelin-replay --export RUN.orbr FILE.xyz|FILE.csv\n"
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
    "  --record RUN.orbr         keep the run, every K-th step exactly, in a run file\n"
    "  --every K                 a trajectory or run-file frame every K steps (default 1)\n"
    "  --resume                  continue the run that RUN.orbr holds (a run stopped,\n"
    "                            killed or ended by a full disk); starts it when the\n"
    "                            run file holds none yet\n"
    "  --checkpoint S            rewrite OUT and make the trajectory and the run file\n"
    "                            durable at least every S seconds (default 60)\n"
    "  --indicators              print r_max, d_min, escape_step, kinetic energy,\n"
    "                            MEGNO and the Lyapunov exponent, one per line\n"
    "  --escape-radius R         the escape distance from the centroid (default 10 x\n"
    "                            the start state's largest)\n"
    "  --export RUN.orbr FILE    write the frames of a run file as a trajectory\n"
    "  --quiet                   no progress line on a terminal\n"
    "  -h, --help                show this help and end\n"
    "  --version                 show the version and end\n"
    "\n"
    "Exit status: 0 done; 1 an arithmetic fault, a failed write (OUT holds the last\n"
    "completed step) or a start state holding NaN or infinity; 2 bad arguments, a\n"
    "file error or an output in use by another run; 130 stopped by SIGINT or\n"
    "SIGTERM (OUT holds the last completed step).\n";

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
    std::string record;     // the run file; none when empty
    bool resume = false;
    double checkpoint = 60; // seconds
    std::string exportFrom; // --export: the run file to write out as `trajectory`
    long long every = -1; // not given
    int threads = 0;      // not given: the fast step's default
    bool quiet = false;
    bool indicators = false;
    long double escapeRadius = -1; // not given: from the start state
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

// Seconds, 0 or more: a checkpoint after every step at 0.
double ParseSeconds(std::string_view text) {
    double seconds = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || !(seconds >= 0) || !std::isfinite(seconds))
        throw UsageError("--checkpoint needs a number of seconds, 0 or more, not '" + std::string(text) + "'");
    return seconds;
}

void ParseOff(std::string_view list, ModelSwitches& sw) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma - start);
        if (item == "pe") sw.pe_off = true;
        else if (item == "pes1") sw.pes1_off = true;
        else if (item == "pes2") sw.pes2_off = true;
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
            o.switches.power_pe = true;
        } else if (a == "--no-blockade") {
            o.switches.blockade = false;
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
        } else if (a == "--record") {
            o.record = value();
            if (o.record.empty()) throw UsageError("--record needs a file name");
        } else if (a == "--resume") {
            o.resume = true;
        } else if (a == "--checkpoint") {
            o.checkpoint = ParseSeconds(value());
        } else if (a == "--export") {
            o.exportFrom = value();
            o.trajectory = value();
            const auto format = TrajectoryFormatOf(o.trajectory);
            if (!format)
                throw UsageError("--export writes .xyz or .csv files, not '" + o.trajectory + "'");
            o.format = *format;
        } else if (a == "--indicators") {
            o.indicators = true;
        } else if (a == "--escape-radius") {
            const std::string text(value());
            char* end = nullptr;
            o.escapeRadius = std::strtold(text.c_str(), &end);
            if (text.empty() || *end != 0 || !(o.escapeRadius >= 0) || std::isinf(o.escapeRadius))
                throw UsageError("--escape-radius needs a distance, 0 or more, not '" + text + "'");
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
    if (!o.exportFrom.empty()) {
        if (!files.empty() || args.size() != 3)
            throw UsageError("usage: orbelin-replay --export RUN.orbr FILE.xyz|FILE.csv");
        return o;
    }
    if (files.size() != 2)
        throw UsageError("usage: orbelin-replay IN.orbl OUT.orbl --steps N [options]; "
                         "'orbelin-replay --help' lists them");
    if (o.steps < 0) throw UsageError("--steps N is required");
    if (o.every >= 0 && o.trajectory.empty() && o.record.empty())
        throw UsageError("--every needs --trajectory or --record");
    if (o.resume && o.record.empty()) throw UsageError("--resume needs --record");
    o.in = files[0];
    o.out = files[1];
    return o;
}

void Fail(const std::string& message) {
    std::fprintf(stderr, "orbelin-replay: %s\n", message.c_str());
}

// The reason `path` cannot be read, in the system's words.
std::string WhyCannotRead(const std::string& path) {
    if (const std::string why = WhyNotRegular(path); !why.empty()) return why;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return std::strerror(EIO);
}

// Long reads of a run file end at once on SIGINT or SIGTERM.
bool NotInterrupted(long long, long long) { return !InterruptAsked(); }

int Export(const Options& o) {
    try {
        const RunFileReader reader(o.exportFrom, NotInterrupted);
        if (reader.frameCount() == 0) {
            Fail("'" + o.exportFrom + "' holds no frame");
            return 2;
        }
        // The whole run is read before FILE is touched: a run file that fails
        // leaves it as it was.
        if (const RunFileReader::Check check = reader.checkFrames(-1, NotInterrupted);
            check.whole < reader.frameCount()) {
            Fail(check.fault);
            return 2;
        }
        TrajectoryWriter writer(o.trajectory, o.format, reader.frame(0).switches, reader.every());
        // The frames a trajectory of that run holds: all but the changes.
        for (long long k = 0; k < reader.frameCount() && writer.ok(); ++k) {
            if (InterruptAsked()) {
                writer.Close();
                Fail("interrupted after " + std::to_string(k) + " of " + std::to_string(reader.frameCount()) +
                     " frames; " + o.trajectory + " holds those");
                return 130;
            }
            const RunFrame frame = reader.frame(k);
            if (frame.reason == FrameReason::Change) continue;
            writer.WriteFrame(reader.structure(k), frame.step);
        }
        if (!writer.Checkpoint() || !writer.Close()) {
            Fail(o.trajectory + ": " + writer.error());
            return 1;
        }
        return 0;
    } catch (const RunFileCancelled&) {
        Fail("interrupted while reading '" + o.exportFrom + "'; nothing written");
        return 130;
    } catch (const OrbelinError& e) {
        Fail(e.what());
        return 2;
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
    if (!o.exportFrom.empty()) return Export(o);

    StructureState s;
    try {
        if (!ReadStructureFile(s, o.in)) {
            Fail("cannot open '" + o.in + "': " + WhyCannotRead(o.in));
            return 2;
        }
    } catch (const IoError& e) {
        Fail(o.in + ": " + e.what());
        return 2;
    }
    LoadStructureRecord(s);
    s.Switches = o.switches;
    if (const std::string why = WhyNotRunnable(s); !why.empty()) {
        Fail(o.in + ": cannot run from this state: " + why);
        return 1;
    }
    const long long every = o.every > 0 ? o.every : 1;

    // Every output is locked before anything is written to any of them.
    std::optional<LockedStructureFile> out;
    LockedOutput recordLock, trajectoryLock;
    std::vector<std::string> created;
    auto removeCreated = [&] {
        for (const std::string& path : created) std::remove(path.c_str());
    };
    RunSetupOptions setup;
    setup.step = o.engine->step;
    setup.every = every;
    setup.trajectory = o.trajectory;
    setup.format = o.format;
    setup.indicators = o.indicators;
    setup.escapeRadius = o.escapeRadius;
    setup.progress = !o.quiet && isatty(2);
    setup.checkpointSeconds = o.checkpoint;
    // OUT is rewritten at every checkpoint.
    setup.checkpoint = [&](StructureState& state) {
        const std::string error = out->Write(state);
        return error.empty() ? error : o.out + ": " + error;
    };
    std::optional<RunSetup> run;
    long long firstStep = 0;
    try {
        out.emplace(o.out);
        if (out->created()) created.push_back(o.out);
        if (!o.record.empty()) {
            recordLock = LockedOutput(o.record);
            if (recordLock.created()) created.push_back(o.record);
        }
        if (!o.trajectory.empty()) {
            trajectoryLock = LockedOutput(o.trajectory);
            if (trajectoryLock.created()) created.push_back(o.trajectory);
        }
        std::optional<RunFrame> from;
        if (!o.record.empty()) {
            if (o.resume) {
                const RunFileReader::Check check =
                    CheckSameRun(o.record, RunRequest{s, o.in, o.switches, every, o.steps}, NotInterrupted);
                setup.record = RunFileWriter::Continue(o.record, every, from, std::move(recordLock), check.whole,
                                                       NotInterrupted);
                if (!check.fault.empty() && from)
                    Fail(check.fault + "; the run goes on from step " + std::to_string(from->step) + " (frame " +
                         std::to_string(setup.record->frameCount() - (ClosesRun(from->reason) ? 0 : 1)) + ")");
            } else {
                setup.record = RunFileWriter::Create(o.record, every, std::move(recordLock));
            }
        }
        if (!o.trajectory.empty()) {
            // A resumed run takes up the trajectory where the run file is.
            if (!from && ::ftruncate(trajectoryLock.fd(), 0) != 0)
                throw OutputError("cannot write '" + o.trajectory + "': " + std::strerror(errno), errno);
            setup.trajectoryFile = std::move(trajectoryLock);
        }
        run.emplace(std::move(setup), s.Switches);
        if (from) {
            TakeUpRun(s, *from, o.record, run->trajectory(), NotInterrupted);
            firstStep = from->step;
        }
    } catch (const RunFileCancelled&) {
        run.reset();
        setup.record.reset();
        Fail("interrupted while reading '" + o.record + "'; a later --resume goes on");
        removeCreated();
        return 130;
    } catch (const OrbelinError& e) {
        run.reset();
        setup.record.reset();
        Fail(e.what());
        removeCreated();
        return 2;
    }
    if (run->trajectory() && !run->trajectory()->ok()) {
        Fail(o.trajectory + ": " + run->trajectory()->error());
        return 1;
    }
    // OUT takes its room before the trajectory can fill the disk; at the end
    // it is rewritten in that room if need be.
    if (const std::string error = out->Write(s); !error.empty()) {
        Fail(o.out + ": " + error);
        run.reset();
        removeCreated();
        return 2;
    }
    if (o.threads > 0) SetFastStepThreads(o.threads);

    const RunOutcome outcome = run->Run(s, o.steps - firstStep, firstStep);
    if (const RunIndicators* indicators = run->indicators())
        std::fputs(IndicatorLines(*indicators).c_str(), stdout);

    int status = 0;
    const std::string after = " after " + std::to_string(firstStep + outcome.done) + " steps";
    if (outcome.end == RunOutcome::End::Fault) {
        Fail(outcome.fault + after);
        status = 1;
    } else if (outcome.end == RunOutcome::End::Interrupted) {
        Fail("interrupted" + after);
        status = 130;
    }
    if (!outcome.writeError.empty()) {
        Fail((outcome.failedFile.empty() ? "" : outcome.failedFile + ": ") + outcome.writeError + after);
        status = 1;
    }
    if (const std::string error = out->Write(s); !error.empty()) {
        Fail(o.out + ": " + error);
        return 2;
    }
    return status;
}
