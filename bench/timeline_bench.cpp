// What the window's timeline costs: the time to show a random step of a run
// of the dense 60-particle example, 100,000 steps kept every 100 steps in a
// run history (the frame before it read, the steps up to it rebuilt, the
// picture drawn), the same with the window's own history (a frame also
// after 30 ms of stepping), the time to show the next step during
// playback, and the
// cost of keeping the history during a run (steps of the engine alone and
// with the history, taking turns). Prints the median and maximum of the
// random steps (goal: 100 ms at most) and the ratio of the run's speeds.
// ORBELIN_TIMELINE_STEPS sets a shorter run for a quick look.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "bench_support.h"
#include "model/fast_step.h"
#include "run/run_history.h"
#include "storage/structure_file.h"
#include "view/canvas.h"
#include "view/projection.h"
#include "view/rendering.h"
#include "view/view_state.h"

namespace fs = std::filesystem;

namespace {

const fs::path Dir = fs::temp_directory_path() / ("timeline_bench." + std::to_string(getpid()));
constexpr long long Every = 100;

StructureState Dense60() {
    StructureState s;
    if (!ReadStructureFile(s, DENSE60)) {
        std::fprintf(stderr, "cannot read %s\n", DENSE60);
        std::exit(1);
    }
    LoadStructureRecord(s);
    return s;
}

RunHistory* History = nullptr;    // every 100 steps
RunHistory* WindowHistory = nullptr; // every 100 steps or 30 ms
long long Steps = 100000;
std::map<std::string, std::vector<double>> RandomMs; // every random step shown, in milliseconds

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Shows a step as the window does: rebuilt, then drawn with the current view.
void Show(RunHistory& history, long long step, ViewState& view, Canvas& canvas) {
    const StructureState s = history.StateAt(step);
    DrawStructure(s, view, canvas);
    benchmark::DoNotOptimize(canvas.image.constBits());
}

void SetUpView(ViewState& view, Canvas& canvas) {
    PrepareCanvas(canvas, 695, 185, 695);
    ComputeCenter(view, 695, 185);
    view.Scale = 120;
    BuildRotationMatrix(view, 0.3L, 0.2L, 0.1L);
}

void RandomStep(benchmark::State& bench, RunHistory* history, const std::string& name) {
    ViewState view;
    Canvas canvas;
    SetUpView(view, canvas);
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long long> pick(0, Steps);
    for (auto _ : bench) {
        const long long step = pick(rng);
        const auto start = std::chrono::steady_clock::now();
        Show(*history, step, view, canvas);
        RandomMs[name].push_back(Ms(std::chrono::steady_clock::now() - start));
    }
}

void NextStep(benchmark::State& bench) {
    ViewState view;
    Canvas canvas;
    SetUpView(view, canvas);
    long long step = Steps / 2;
    for (auto _ : bench) {
        Show(*History, step, view, canvas);
        step = step < Steps ? step + 1 : Steps / 2;
    }
}

// A run of the engine alone, or with the window's history following it.
void Run(benchmark::State& bench, bool kept) {
    RunHistory history(FastIntegrationStep, (Dir / "cache").string());
    StructureState s = Dense60();
    long long step = 0;
    if (kept) history.Begin(s, step);
    for (auto _ : bench) {
        if (kept) history.BeforeStep(s, step);
        FastIntegrationStep(s);
        ++step;
        if (kept) history.AfterStep(s, step);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (const char* steps = std::getenv("ORBELIN_TIMELINE_STEPS")) Steps = std::max(std::atoll(steps), 1000LL);
    fs::create_directories(Dir);
    RunHistory history(FastIntegrationStep, (Dir / "cache").string(), Every);
    RunHistory windowHistory(FastIntegrationStep, (Dir / "cache").string(), Every);
    windowHistory.setFrameInterval(0.03);
    History = &history;
    WindowHistory = &windowHistory;
    {
        // One run, both histories following it.
        StructureState s = Dense60();
        const auto start = std::chrono::steady_clock::now();
        history.Begin(s, 0);
        windowHistory.Begin(s, 0);
        for (long long step = 1; step <= Steps; ++step) {
            history.BeforeStep(s, step - 1);
            windowHistory.BeforeStep(s, step - 1);
            FastIntegrationStep(s);
            history.AfterStep(s, step);
            windowHistory.AfterStep(s, step);
        }
        std::printf("recorded %lld steps of the dense 60-particle example in %.1f s: %lld frames every 100 steps "
                    "(%.1f MB), %lld frames as the window keeps them\n",
                    Steps, Ms(std::chrono::steady_clock::now() - start) / 1000, history.frameCount(),
                    static_cast<double>(history.fileBytes()) / 1e6, windowHistory.frameCount());
    }

    benchmark::RegisterBenchmark("show_random_step/every_100",
                                 [](benchmark::State& b) { RandomStep(b, History, "every 100 steps"); })
        ->Iterations(300)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("show_random_step/window",
                                 [](benchmark::State& b) { RandomStep(b, WindowHistory, "as the window keeps it"); })
        ->Iterations(300)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("show_next_step", NextStep)->Iterations(2000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("run/engine_alone", [](benchmark::State& b) { Run(b, false); })
        ->Iterations(2000)
        ->Repetitions(3)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("run/history_kept", [](benchmark::State& b) { Run(b, true); })
        ->Iterations(2000)
        ->Repetitions(3)
        ->Unit(benchmark::kMicrosecond);
    RecordingReporter reporter;
    RunInterleaved(argc, argv, reporter);

    std::printf("\n");
    for (auto& [name, ms] : RandomMs) {
        std::sort(ms.begin(), ms.end());
        std::printf("random step of %lld, %s: median %.1f ms, maximum %.1f ms over %zu (goal: 100 ms)\n", Steps,
                    name.c_str(), ms[ms.size() / 2], ms.back(), ms.size());
    }
    const double next = reporter.best("show_next_step");
    if (next > 0) std::printf("playback, next step: %.2f ms, %.0f pictures a second at most\n", next * 1e3, 1 / next);
    const double alone = reporter.best("run/engine_alone"), kept = reporter.best("run/history_kept");
    if (alone > 0 && kept > 0)
        std::printf("a run keeping its history goes at %.3f of the engine's speed alone\n", alone / kept);
    History = WindowHistory = nullptr;
    fs::remove_all(Dir);
    return 0;
}
