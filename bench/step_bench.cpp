// Steps per second of the literal and the fast integration step on three
// structures, measured in one run, with the ratio fast / reference for each.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_support.h"
#include "model/fast_step.h"
#include "model/global.h"
#include "model/integration.h"

namespace {

struct Structure {
    const char* name;
    StructureState state;
};

struct Engine {
    const char* name;
    void (*step)(StructureState&);
};

// Every timed step starts from the same state, so both engines do the same work.
void StepFrom(benchmark::State& bench, const StructureState& start, void (*step)(StructureState&)) {
    // Declared outside the loop so that one object is reused; each iteration overwrites it with
    // the start state while the clock is paused, leaving the copy out of the time.
    StructureState s = start;
    for (auto _ : bench) {
        bench.PauseTiming();
        s = start;
        bench.ResumeTiming();
        step(s);
        benchmark::DoNotOptimize(s.X);
    }
    // One iteration is one step, so the iteration count as a rate gives steps per second.
    bench.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}


} // namespace

int main(int argc, char** argv) {
    static const Structure structures[] = {
        {"dense60", Cube(1)},
        {"particles20", Cube(3)},
        {"easy_square", EasySquare()},
    };
    // The summary after the runs looks these names up as text; a name changed only here makes its
    // rows vanish without an error.
    static const Engine engines[] = {{"reference", IntegrationStep},
                                     {"fast", FastIntegrationStep},
                                     {"fast_one_thread", FastIntegrationStepOnOneThread}};

    // Both loop variables must stay references: the lambdas run later, inside RunInterleaved, and
    // refer to the array elements themselves.
    for (const Structure& st : structures)
        for (const Engine& e : engines)
            benchmark::RegisterBenchmark(
                (std::string(e.name) + "/" + st.name).c_str(),
                [&st, &e](benchmark::State& b) { StepFrom(b, st.state, e.step); })
                ->UseRealTime()
                ->Repetitions(5)
                ->Unit(benchmark::kMicrosecond);

    RecordingReporter reporter;
    RunInterleaved(argc, argv, reporter);

    std::printf("\nsteps per second (best of the repetitions), and the ratios fast / reference\n"
                "and fast / fast on one thread (what the helper threads bring):\n");
    // Rebuilds the registered name, such as "fast/dense60", and returns the best seconds per step,
    // or 0 if that benchmark has no recorded time.
    auto perStep = [&](const char* engine, const Structure& st) {
        return reporter.best(std::string(engine) + "/" + st.name);
    };
    for (const Structure& st : structures) {
        const double ref = perStep("reference", st), fast = perStep("fast", st),
                     one = perStep("fast_one_thread", st);
        // A benchmark left out by a command-line filter gives 0 here, which the divisions below
        // can't take.
        if (ref == 0 || fast == 0 || one == 0) continue;
        // Speed ratios are inverted time ratios: 200 us for the reference and 20 us for fast print
        // 5000.0 and 50000.0 steps per second and a ratio of 10.0.
        std::printf(
            "  %-12s reference %9.1f  fast %9.1f  one thread %9.1f   fast/reference %6.1f   "
            "threads %4.2f\n",
            st.name, 1 / ref, 1 / fast, 1 / one, ref / fast, one / fast);
    }
    benchmark::Shutdown();
    return 0;
}
