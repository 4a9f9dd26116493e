// What a movie costs: a 10,000-step run of the dense 60-particle example,
// kept every step, exported every 10th kept step at 640x480 as MP4 (the
// pictures drawn, piped to ffmpeg and encoded), against playing the whole
// run through the renderer alone (every kept step read and drawn at
// 640x480). Prints the ratio of the two (goal: below 2).
// ORBELIN_MOVIE_STEPS sets a shorter run for a quick look.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "bench_support.h"
#include "model/fast_step.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"
#include "run/run_loop.h"
#include "storage/structure_file.h"
#include "ui/offscreen_export.h"
#include "ui/window_look.h"
#include "view/picture.h"

namespace fs = std::filesystem;

namespace {

const fs::path Dir = fs::temp_directory_path() / ("movie_bench." + std::to_string(getpid()));
const std::string RunName = (Dir / "dense.orbr").string();
constexpr int Repetitions = 3;
constexpr long long MovieEvery = 10;

void RecordRun(long long steps) {
    StructureState s;
    if (!ReadStructureFile(s, DENSE60)) {
        std::fprintf(stderr, "cannot read %s\n", DENSE60);
        std::exit(1);
    }
    LoadStructureRecord(s);
    auto writer = RunFileWriter::Create(RunName, 1);
    RunPlan plan;
    plan.steps = steps;
    plan.step = FastIntegrationStep;
    plan.observers.push_back(writer.get());
    if (RunSteps(s, plan).done != steps) {
        std::fprintf(stderr, "the run ended early\n");
        std::exit(1);
    }
}

void RenderAlone(benchmark::State& bench) {
    const QFont font = WindowFont();
    for (auto _ : bench) {
        const RunFileReader reader(RunName);
        for (long long k = 0; k < reader.frameCount(); ++k) {
            const QImage picture = StructurePicture(reader.structure(k), PictureView{}, QSize(640, 480), font);
            benchmark::DoNotOptimize(picture.constBits());
        }
    }
}

void ExportMp4(benchmark::State& bench) {
    ExportRequest request;
    request.kind = ExportRequest::Kind::Movie;
    request.input = QString::fromStdString(RunName);
    request.output = QString::fromStdString((Dir / "dense.mp4").string());
    request.every = MovieEvery;
    request.size = QSize(640, 480);
    for (auto _ : bench)
        if (!ExportMovie(request)) bench.SkipWithError("the movie was not made");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    long long steps = 10000;
    if (const char* text = std::getenv("ORBELIN_MOVIE_STEPS")) steps = std::atoll(text);
    fs::create_directories(Dir);
    RecordRun(steps);

    benchmark::RegisterBenchmark("render_every_kept_step", RenderAlone)
        ->UseRealTime()->Iterations(1)->Repetitions(Repetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("export_mp4_every_10th", ExportMp4)
        ->UseRealTime()->Iterations(1)->Repetitions(Repetitions)->Unit(benchmark::kMillisecond);

    RecordingReporter reporter;
    RunInterleaved(argc, argv, reporter);
    const double alone = reporter.best("render_every_kept_step");
    const double movie = reporter.best("export_mp4_every_10th");
    std::printf("\n%lld steps kept every step; movie of every %lldth at 640x480\n", steps, MovieEvery);
    std::printf("rendering alone: %.0f ms, MP4 export: %.0f ms, ratio %.2f (goal: below 2)\n", alone * 1e3,
                movie * 1e3, alone > 0 ? movie / alone : 0.0);
    fs::remove_all(Dir);
    return 0;
}
