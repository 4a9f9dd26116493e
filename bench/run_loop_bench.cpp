// What the run loop costs on top of the engine: steps per second of the fast
// engine alone and of the main window's run loop with the same engine, the
// picture redrawn and the listing refreshed after every step ("Show Listing"
// checked), measured offscreen in one run, and their ratio.

#include <memory>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <cstdio>

#include "bench_support.h"
#include "model/fast_step.h"
#include "ui/dialog_provider.h"
#include "ui/main_form.h"
#include "view/view_state.h"

namespace {

constexpr int StepsPerRun = 100;

// Dialogs never shown by a run; a report would mean the run failed.
class NoDialogs : public DialogProvider {
public:
    QString openFileName(QWidget*, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&) override { return {}; }
    QString openRunFileName(QWidget*, const QString&) override { return {}; }
    QString openSweepFolder(QWidget*, const QString&) override { return {}; }
    QString savePictureName(QWidget*, const QString&) override { return {}; }
    QString saveMovieName(QWidget*, const QString&) override { return {}; }
    std::unique_ptr<ProgressReport> showProgress(QWidget*, const QString&) override {
        struct Unshown : ProgressReport {
            bool Advance(long long, long long) override { return true; }
        };
        return std::make_unique<Unshown>();
    }
    bool confirm(QWidget*, const QString&) override { return false; }
    Answer ask(QWidget*, const QString&) override { return Answer::Cancel; }
    void inform(QWidget*, const QString&) override {}
    int choose(QWidget*, const QString&, const QStringList& buttons) override { return static_cast<int>(buttons.size()) - 1; }
    void reportError(QWidget*, const QString& message, const QString&) override { lastError = message; }
    bool runModal(QDialog&) override { return false; }
    QString lastError;
};

int stepsLeft = 0;

// The fast step, asking the loop to stop after StepsPerRun steps.
void CountedFastStep(StructureState& s) {
    FastIntegrationStep(s);
    if (--stepsLeft <= 0) s.Stopped = true;
}

// No physics, only changed values: every present particle moves a little, so
// the picture and all listing cells change as in a real run.
void CountedNudge(StructureState& s) {
    for (int k = 1; k <= MaxSlots; ++k) {
        if (!s.IsPresent(k)) continue;
        s.X[k] = s.NewX[k] = s.DisplayX[k] = s.X[k] + 1e-7L;
        s.Y[k] = s.NewY[k] = s.DisplayY[k] = s.Y[k] - 1e-7L;
        s.Z[k] = s.NewZ[k] = s.DisplayZ[k] = s.Z[k] + 1e-7L;
    }
    if (--stepsLeft <= 0) s.Stopped = true;
}

void EngineAlone(benchmark::State& bench, const StructureState& start) {
    StructureState s;
    for (auto _ : bench) {
        bench.PauseTiming();
        s = start;
        bench.ResumeTiming();
        for (int i = 0; i < StepsPerRun; ++i) FastIntegrationStep(s);
        benchmark::DoNotOptimize(s.X);
    }
}

void RunLoop(benchmark::State& bench, const StructureState& start, TMainForm::StepEngine engine) {
    QTemporaryDir dir;
    qputenv("ORBELIN_START_FILE", dir.filePath(QStringLiteral("Start.orbs")).toLocal8Bit());
    StructureState s;
    ViewState view;
    NoDialogs dialogs;
    TMainForm form(s, view, dialogs);
    form.setStepEngine(engine);
    form.findChild<QCheckBox*>(QStringLiteral("ShowList"))->setChecked(true);
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : bench) {
        bench.PauseTiming();
        const std::string startName = s.StartFileContent;
        s = start;
        s.StartFileContent = s.CurrentFileName = startName;
        s.Stopped = false;
        stepsLeft = StepsPerRun;
        bench.ResumeTiming();
        form.RunLoop(0);
    }
    if (!dialogs.lastError.isEmpty()) bench.SkipWithError(dialogs.lastError.toStdString().c_str());
}


} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    static const StructureState dense = Cube(1);

    benchmark::RegisterBenchmark("engine_alone/dense60",
                                 [](benchmark::State& b) { EngineAlone(b, dense); })
        ->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("run_loop/dense60",
                                 [](benchmark::State& b) { RunLoop(b, dense, CountedFastStep); })
        ->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("run_loop_without_physics/dense60",
                                 [](benchmark::State& b) { RunLoop(b, dense, CountedNudge); })
        ->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);

    RecordingReporter reporter;
    RunInterleaved(argc, argv, reporter);

    const double engine = reporter.best("engine_alone/dense60");
    const double loop = reporter.best("run_loop/dense60");
    const double overhead = reporter.best("run_loop_without_physics/dense60");
    if (engine > 0 && loop > 0 && overhead > 0)
        std::printf("\nsteps per second (best of the repetitions), 60 particles:\n"
                    "  engine alone %8.1f   run loop with picture and listing %8.1f   "
                    "run loop / engine %5.1f%%\n"
                    "  the loop's own work per step (picture, listing, events): %.0f us\n",
                    StepsPerRun / engine, StepsPerRun / loop, 100 * engine / loop,
                    1e6 * overhead / StepsPerRun);
    benchmark::Shutdown();
    return 0;
}
