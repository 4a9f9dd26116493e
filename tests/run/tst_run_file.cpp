// The run loop with a run file and a trajectory: a change of the switches or
// of dt between two steps (as the window makes them during a run) is a frame
// of its own, and a run continued at any frame writes the file a run never
// stopped writes.
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <optional>
#include <iterator>

#include "model/fast_step.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"
#include "run/run_loop.h"
#include "storage/structure_file.h"

namespace {

StructureState Pair() {
    StructureState s;
    s.A2 = 1, s.B2 = 0.3L, s.C2 = 0.671L, s.D2 = 1.2L;
    s.B1 = s.B3 = s.C3 = s.D3 = 1;
    s.Dt = 0.01L;
    s.Present[21] = s.Present[22] = 1;
    s.X[22] = s.NewX[22] = 1;
    return s;
}

// The window's changes, made between steps: dt before step 4, the kind
// before step 6 (nothing changes before step 8, a multiple of `every`).
void StepWithChanges(StructureState& s) {
    static int calls = 0;
    FastIntegrationStep(s);
    ++calls;
    if (calls % 10 == 3) s.Dt = 0.02L;
    if (calls % 10 == 5) s.Switches.Zivuzudu = true;
}

std::string Bytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

class TestRunFile : public QObject {
    Q_OBJECT

private slots:
    void changesBetweenStepsAreFramesOfTheirOwn() {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("run.orbr")).toStdString();
        StructureState s = Pair();
        auto writer = RunFileWriter::Create(path, 4);
        RunPlan plan;
        plan.steps = 10;
        plan.step = StepWithChanges;
        plan.observers = {writer.get()};
        const RunOutcome outcome = RunSteps(s, plan);
        QCOMPARE(outcome.done, 10LL);
        writer.reset();

        const RunFileReader reader(path);
        struct Want {
            long long step;
            FrameReason reason;
            bool taons;
            long double dt;
        };
        const Want wants[] = {
            {0, FrameReason::Start, false, 0.01L}, {3, FrameReason::Change, false, 0.02L},
            {4, FrameReason::Every, false, 0.02L}, {5, FrameReason::Change, true, 0.02L},
            {8, FrameReason::Every, true, 0.02L},  {10, FrameReason::End, true, 0.02L},
        };
        QCOMPARE(reader.frameCount(), static_cast<long long>(std::size(wants)));
        for (long long k = 0; k < reader.frameCount(); ++k) {
            const RunFrame f = reader.frame(k);
            const StructureState at = reader.structure(k);
            const Want& w = wants[k];
            QCOMPARE(f.step, w.step);
            QCOMPARE(f.reason, w.reason);
            QCOMPARE(f.switches.Zivuzudu, w.taons);
            QCOMPARE(at.Dt, w.dt);
        }
    }

    void aRunContinuedAtAnyFrameWritesTheSameFile() {
        QTemporaryDir dir;
        auto run = [](StructureState s, long long first, long long steps, RunFileWriter* writer) {
            RunPlan plan;
            plan.firstStep = first;
            plan.steps = steps;
            plan.step = FastIntegrationStep;
            plan.observers = {writer};
            RunSteps(s, plan);
        };
        const std::string whole = dir.filePath(QStringLiteral("whole.orbr")).toStdString();
        run(Pair(), 0, 23, RunFileWriter::Create(whole, 5).get());
        const RunFileReader reader(whole);
        QCOMPARE(reader.frameCount(), 6LL); // 0, 5, 10, 15, 20 and the end, 23
        for (long long k = 0; k < reader.frameCount(); ++k) {
            const std::string part = dir.filePath(QStringLiteral("part%1.orbr").arg(k)).toStdString();
            QFile::copy(QString::fromStdString(whole), QString::fromStdString(part));
            const RunFrame from = reader.frame(k);
            run(reader.structure(k), from.step, 23 - from.step, RunFileWriter::ContinueAt(part, k).get());
            QVERIFY2(Bytes(QString::fromStdString(part)) == Bytes(QString::fromStdString(whole)),
                     qPrintable(QStringLiteral("from frame %1").arg(k)));
        }
        // A run ended early and taken up again: its closing frame goes.
        const std::string twice = dir.filePath(QStringLiteral("twice.orbr")).toStdString();
        run(Pair(), 0, 12, RunFileWriter::Create(twice, 5).get());
        std::optional<RunFrame> from;
        auto writer = RunFileWriter::Continue(twice, 5, from, LockedOutput(twice));
        QVERIFY(from && from->step == 12 && from->reason == FrameReason::End);
        StructureState s;
        s.StructureRecord = from->record;
        LoadStructureRecord(s);
        s.Switches = from->switches;
        run(s, 12, 11, writer.get());
        writer.reset();
        QVERIFY(Bytes(QString::fromStdString(twice)) == Bytes(QString::fromStdString(whole)));
    }

    // A file that is no run file is never taken for one, however short.
    void otherFilesAreNotContinued() {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("notes.orbr")).toStdString();
        for (const std::string& text : {std::string("x"), std::string("some notes of mine\n"), std::string(5000, 'n')}) {
            std::ofstream(path, std::ios::binary) << text;
            std::optional<RunFrame> from;
            QVERIFY_THROWS_EXCEPTION(RunFileError, RunFileWriter::Continue(path, 1, from, LockedOutput(path)));
            QCOMPARE(Bytes(QString::fromStdString(path)), text);
        }
        // What a run killed before its header was whole leaves starts the run.
        const std::string torn = dir.filePath(QStringLiteral("torn.orbr")).toStdString();
        const RunHeaderBytes header = EncodeRunHeader(3);
        std::ofstream(torn, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 20);
        std::optional<RunFrame> from;
        const auto writer = RunFileWriter::Continue(torn, 3, from, LockedOutput(torn));
        QVERIFY(!from && writer->frameCount() == 0);
    }

    // The file of another run, with another `every`, is refused as it is.
    void anotherIntervalIsRefused() {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("run.orbr")).toStdString();
        StructureState s = Pair();
        auto writer = RunFileWriter::Create(path, 5);
        writer->Begin(s, 0);
        writer.reset();
        const std::string before = Bytes(QString::fromStdString(path));
        std::optional<RunFrame> from;
        QVERIFY_THROWS_EXCEPTION(RunFileError, RunFileWriter::Continue(path, 7, from, LockedOutput(path)));
        QCOMPARE(Bytes(QString::fromStdString(path)), before);
    }
};

QTEST_GUILESS_MAIN(TestRunFile)
#include "tst_run_file.moc"
