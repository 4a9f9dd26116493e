// The run loop with a run file and a trajectory: a change of the switches or
// of dt between two steps (as the window makes them during a run) is a frame
// of its own, and a run continued at any frame writes the file a run never
// stopped writes. A damaged or sparse file opens in work in proportion to
// what it holds, and every reader refuses steps that go back.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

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

// A run file of `steps` steps with a frame after each: frames 0 to `steps`.
void Record(const std::string& path, long long steps) {
    StructureState s = Pair();
    auto writer = RunFileWriter::Create(path, 1);
    RunPlan plan;
    plan.steps = steps;
    plan.step = FastIntegrationStep;
    plan.observers = {writer.get()};
    RunSteps(s, plan);
}

void Append(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

void Overwrite(const std::string& path, long long offset, const std::string& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f << bytes;
}

std::string Garbage(long long size) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(size));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

constexpr long long Frame = static_cast<long long>(RunFrameSize);
constexpr long long Window = RunFileReader::TailWindow;
constexpr long long HundredGB = 100LL << 30;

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

    // Whatever follows the last whole frame, of any length, with holes or
    // without, opening reads a bounded number of frames besides the ones
    // the file holds whole from the first. The 100 GB files are sparse: a
    // reader that stepped back through them frame by frame takes minutes.
    void damagedTailsOpenInWorkBoundedByWhatTheFileHolds() {
        QVERIFY(!DecodeRunFrame(RunFrameBytes{})); // holes read as frames of zeros: never whole
        QTemporaryDir dir;
        const std::string clean = dir.filePath(QStringLiteral("clean.orbr")).toStdString();
        Record(clean, 12);
        const long long whole = 13;
        const std::string frame3 = Bytes(QString::fromStdString(clean)).substr(static_cast<std::size_t>(FrameOffset(3)),
                                                                               RunFrameSize);
        auto flip = [](const std::string& path, long long k) { Overwrite(path, FrameOffset(k) + 700, "\x5a\xa5"); };
        struct Case {
            const char* what;
            std::function<void(const std::string&)> damage;
            long long frames;
            long long last = 12; // the frame of the clean file the last one counted is
        };
        std::vector<Case> cases = {
            {"a torn frame", [](const std::string& p) { Append(p, std::string(1000, 'x')); }, whole},
            {"a frame of zeros", [](const std::string& p) { Append(p, std::string(RunFrameSize, '\0')); }, whole},
            {"damage just inside the window", [](const std::string& p) { Append(p, Garbage((Window - 1) * Frame + 9)); }, whole},
            {"damage just past the window", [](const std::string& p) { Append(p, Garbage((Window + 1) * Frame)); }, whole},
            {"100 GB of holes", [](const std::string& p) { std::filesystem::resize_file(p, HundredGB); }, whole},
            {"damage, then 100 GB of holes",
             [](const std::string& p) {
                 Append(p, Garbage(300 * Frame + 5));
                 std::filesystem::resize_file(p, HundredGB);
             },
             whole},
            {"100 GB of holes, then a byte",
             [](const std::string& p) {
                 std::filesystem::resize_file(p, HundredGB);
                 Append(p, "x");
             },
             whole},
            {"cut to the first frame, then 100 GB of holes",
             [](const std::string& p) { std::filesystem::resize_file(p, static_cast<std::uintmax_t>(FrameOffset(1)));
                                        std::filesystem::resize_file(p, HundredGB); },
             1, 0},
            {"a damaged frame, then a short damaged tail",
             [&](const std::string& p) {
                 flip(p, 5);
                 Append(p, Garbage(10 * Frame));
             },
             whole},
            // No killed run leaves that much damage: the run is what holds from the first frame.
            {"a damaged frame, then a long damaged tail",
             [&](const std::string& p) {
                 flip(p, 5);
                 Append(p, Garbage(Window * Frame + 100));
                 std::filesystem::resize_file(p, HundredGB);
             },
             5, 4},
            {"a whole frame after 100 GB of holes",
             [&](const std::string& p) {
                 std::filesystem::resize_file(p, HundredGB);
                 Overwrite(p, FrameOffset(FramesIn(HundredGB) - 1), frame3);
             },
             FramesIn(HundredGB), 3},
        };
        // Tails of many lengths around a frame and around the window.
        for (const long long size : {1LL, Frame - 1, Frame, Frame + 1, 2 * Frame + 77, Window * Frame - 1,
                                     Window * Frame, Window * Frame + 1, (Window + 3) * Frame + Frame / 2})
            cases.push_back({"garbage", [size](const std::string& p) { Append(p, Garbage(size)); }, whole, 12});
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const std::string path = dir.filePath(QStringLiteral("case%1.orbr").arg(c)).toStdString();
            std::filesystem::copy_file(clean, path);
            cases[c].damage(path);
            const QString what = QStringLiteral("%1 (%2 bytes after the frames)")
                                     .arg(QLatin1String(cases[c].what))
                                     .arg(static_cast<long long>(std::filesystem::file_size(path)) - FrameOffset(whole));
            QElapsedTimer clock;
            clock.start();
            const RunFileReader reader(path);
            qInfo("%s: opened in %lld ms", qPrintable(what), clock.elapsed());
            QVERIFY2(reader.frameCount() == cases[c].frames,
                     qPrintable(what + QStringLiteral(": %1 frames").arg(reader.frameCount())));
            QVERIFY2(reader.frame(reader.frameCount() - 1).record == RunFileReader(clean).frame(cases[c].last).record,
                     qPrintable(what));
            std::filesystem::remove(path);
        }
    }

    // A read that counts the frames from the first asks its progress
    // function as it goes, and stops when that says so.
    void aLongOpeningReportsProgressAndCanBeStopped() {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("run.orbr")).toStdString();
        Record(path, 200);
        Append(path, Garbage((Window + 1) * Frame));
        long long calls = 0, lastDone = -1, lastTotal = -1;
        const RunFileReader reader(path, [&](long long done, long long total) {
            ++calls;
            lastDone = done;
            lastTotal = total;
            return true;
        });
        QCOMPARE(reader.frameCount(), 201LL);
        QVERIFY(calls >= 2);
        QVERIFY(lastDone <= lastTotal && lastTotal == 201 + 1);
        QVERIFY_THROWS_EXCEPTION(RunFileCancelled,
                                 RunFileReader(path, [](long long, long long) { return false; }));
    }

    // Frames in another order, each whole (checksums and all): every reader
    // refuses the first whose step goes back, and a run is never taken up
    // past it.
    void stepsThatGoBackAreRefused() {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("run.orbr")).toStdString();
        Record(path, 12);
        std::string bytes = Bytes(QString::fromStdString(path));
        const auto at = [](long long k) { return static_cast<std::size_t>(FrameOffset(k)); };
        const std::string third = bytes.substr(at(3), RunFrameSize);
        bytes.replace(at(3), RunFrameSize, bytes.substr(at(9), RunFrameSize));
        bytes.replace(at(9), RunFrameSize, third);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

        const RunFileReader reader(path);
        QCOMPARE(reader.frameCount(), 13LL);
        QCOMPARE(reader.frameInOrder(3).step, 9LL);
        const std::string back = "'" + path + "' goes back to step 4 at frame 4";
        try {
            reader.frameInOrder(4);
            QFAIL("frame 4 read");
        } catch (const RunFileError& e) {
            QCOMPARE(std::string(e.what()), back);
        }
        QVERIFY_THROWS_EXCEPTION(RunFileError, reader.frameInOrder(9));
        const RunFileReader::Check check = reader.checkFrames();
        QCOMPARE(check.whole, 4LL);
        QCOMPARE(check.fault, back);
        QVERIFY_THROWS_EXCEPTION(RunFileError, CheckStepOrder(path, 1, 5, 4));
        CheckStepOrder(path, 1, 5, 5); // a change is a frame at the step of the one before

        QVERIFY_THROWS_EXCEPTION(RunFileError, RunFileWriter::ContinueAt(path, 6));
        QCOMPARE(Bytes(QString::fromStdString(path)), bytes);
        QCOMPARE(RunFileWriter::ContinueAt(path, 3)->frameCount(), 4LL);
    }
};

QTEST_GUILESS_MAIN(TestRunFile)
#include "tst_run_file.moc"
