// What the run indicators cost: steps per second of the run loop on a dense
// 60-particle crowd alone and with the indicators (distances, escape and the
// shadow state that MEGNO and the Lyapunov exponent need), and the time of
// the distances and the escape alone, measured in one run, and their ratios.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_support.h"
#include "model/fast_step.h"
#include "run/run_indicators.h"
#include "run/run_loop.h"

namespace {

constexpr int StepsPerRun = 100;
// Many short repetitions: the best of them is the one least disturbed by
// other load, which matters for a difference of a few per cent.
constexpr int Repetitions = 15;

// A step that leaves the state as it is: a run of it with the indicators
// costs what r_max, d_min and the escape cost (the shadow, equal to the run,
// stops after the first step), measured alone rather than as the small
// difference of two large noisy times.
void StandStill(StructureState&) {}

void Run(benchmark::State& bench, const StructureState& start, bool indicators,
         void (*step)(StructureState&) = FastIntegrationStep) {
    StructureState s;
    for (auto _ : bench) {
        bench.PauseTiming();
        s = start;
        IndicatorObserver observer(step);
        RunPlan plan;
        plan.steps = StepsPerRun;
        plan.step = step;
        if (indicators) plan.observers.push_back(&observer);
        bench.ResumeTiming();
        const RunOutcome outcome = RunSteps(s, plan);
        if (outcome.done != StepsPerRun) bench.SkipWithError("the run ended early");
        benchmark::DoNotOptimize(observer.result());
    }
}

} // namespace

int main(int argc, char** argv) {
    SetFastStepThreads(1); // the ratio of one thread's work, as a sweep runs it
    static const StructureState dense = Cube(1);
    benchmark::RegisterBenchmark("plain_run/dense60", [](benchmark::State& b) { Run(b, dense, false); })
        ->UseRealTime()->Repetitions(Repetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("distances_escape_alone/dense60", [](benchmark::State& b) { Run(b, dense, true, StandStill); })
        ->UseRealTime()->Repetitions(Repetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("with_indicators/dense60", [](benchmark::State& b) { Run(b, dense, true); })
        ->UseRealTime()->Repetitions(Repetitions)->Unit(benchmark::kMillisecond);

    RecordingReporter reporter;
    RunInterleaved(argc, argv, reporter);

    const double plain = reporter.best("plain_run/dense60");
    const double distances = reporter.best("distances_escape_alone/dense60");
    const double measured = reporter.best("with_indicators/dense60");
    if (plain > 0 && distances > 0 && measured > 0)
        std::printf("\nsteps per second (best of the repetitions), 60 particles, one thread:\n"
                    "  plain run %8.1f   with indicators %8.1f   cost of the indicators %.2fx\n"
                    "  r_max, d_min and escape alone: %.2f us a step, %.2f%% of a plain run's step\n",
                    StepsPerRun / plain, StepsPerRun / measured, measured / plain,
                    1e6 * distances / StepsPerRun, 100 * distances / plain);
    benchmark::Shutdown();
    return 0;
}
