// Steps per second of the literal and the fast integration step on three
// structures, measured in one run, with the ratio fast / reference for each.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_structures.h"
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
    StructureState s = start;
    for (auto _ : bench) {
        bench.PauseTiming();
        s = start;
        bench.ResumeTiming();
        step(s);
        benchmark::DoNotOptimize(s.X);
    }
    bench.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

// Console output as usual, plus the best real time per step of every
// benchmark over its repetitions (the one least disturbed by other load).
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            const double perStep = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, fresh] = seconds.emplace(run.run_name.function_name, perStep);
            if (!fresh && perStep < it->second) it->second = perStep;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    static const Structure structures[] = {
        {"dense60", Cube(1)},
        {"particles20", Cube(3)},
        {"easy_square", EasySquare()},
    };
    static const Engine engines[] = {{"reference", IntegrationStep},
                                     {"fast", FastIntegrationStep},
                                     {"fast_one_thread", FastIntegrationStepOnOneThread}};

    for (const Structure& st : structures)
        for (const Engine& e : engines)
            benchmark::RegisterBenchmark(
                (std::string(e.name) + "/" + st.name).c_str(),
                [&st, &e](benchmark::State& b) { StepFrom(b, st.state, e.step); })
                ->UseRealTime()
                ->Repetitions(5)
                ->Unit(benchmark::kMicrosecond);

    // Repetitions of the engines take turns, so that a change in the load of
    // the machine falls on both of them.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nsteps per second (best of the repetitions), and the ratios fast / reference\n"
                "and fast / fast on one thread (what the helper threads bring):\n");
    auto perStep = [&](const char* engine, const Structure& st) {
        const auto found = reporter.seconds.find(std::string(engine) + "/" + st.name);
        return found == reporter.seconds.end() ? 0.0 : found->second;
    };
    for (const Structure& st : structures) {
        const double ref = perStep("reference", st), fast = perStep("fast", st),
                     one = perStep("fast_one_thread", st);
        if (ref == 0 || fast == 0 || one == 0) continue;
        std::printf(
            "  %-12s reference %9.1f  fast %9.1f  one thread %9.1f   fast/reference %6.1f   "
            "threads %4.2f\n",
            st.name, 1 / ref, 1 / fast, 1 / one, ref / fast, one / fast);
    }
    benchmark::Shutdown();
    return 0;
}
