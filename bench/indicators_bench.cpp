// What the run indicators cost: steps per second of the run loop on a dense
// 60-particle crowd alone, with the distances and the escape alone, and with
// all the indicators (distances, escape and the shadow state that MEGNO and
// the Lyapunov exponent need), measured in one run, and their ratios.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_support.h"
#include "model/fast_step.h"
#include "run/run_indicators.h"
#include "run/run_loop.h"

namespace {

constexpr int StepsPerRun = 100;

// A shadow that stands still: what is left of the indicators is r_max, d_min
// and the escape, plus the shadow's offset bookkeeping (a pass over the
// moving particles), so their cost is measured from above.
void StandStill(StructureState&) {}

void Run(benchmark::State& bench, const StructureState& start, bool indicators,
         void (*shadowStep)(StructureState&) = FastIntegrationStep) {
    StructureState s;
    for (auto _ : bench) {
        bench.PauseTiming();
        s = start;
        IndicatorObserver observer(shadowStep);
        RunPlan plan;
        plan.steps = StepsPerRun;
        plan.step = FastIntegrationStep;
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
        ->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("distances_escape/dense60", [](benchmark::State& b) { Run(b, dense, true, StandStill); })
        ->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("with_indicators/dense60", [](benchmark::State& b) { Run(b, dense, true); })
        ->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);

    RecordingReporter reporter;
    RunInterleaved(argc, argv, reporter);

    const double plain = reporter.best("plain_run/dense60");
    const double distances = reporter.best("distances_escape/dense60");
    const double measured = reporter.best("with_indicators/dense60");
    if (plain > 0 && distances > 0 && measured > 0)
        std::printf("\nsteps per second (best of the repetitions), 60 particles, one thread:\n"
                    "  plain run %8.1f   with indicators %8.1f   cost of the indicators %.2fx\n"
                    "  with r_max, d_min and escape alone %8.1f   their cost %.3fx (%+.1f%%)\n",
                    StepsPerRun / plain, StepsPerRun / measured, measured / plain,
                    StepsPerRun / distances, distances / plain, 100 * (distances / plain - 1));
    benchmark::Shutdown();
    return 0;
}
