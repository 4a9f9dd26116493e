// The window's run history: every step of a run, edits between steps and
// thinned files included, is rebuilt bit for bit as the run had it, and a
// run continued from any step ends as the run that never went back.
#include <QTemporaryDir>
#include <QtTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <map>
#include <memory>
#include <random>

#include <pwd.h>
#include <sys/resource.h>

#include "file_size_limit.h"
#include "fixtures/crowd.h"
#include "model/fast_step.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"
#include "run/run_history.h"
#include "run/run_loop.h"
#include "storage/structure_file.h"
#include "unprivileged.h"

namespace {

// A small crowd of all three groups in motion.
StructureState Crowd() { return ::Crowd({.occupied = {1, 2, 3, 21, 22, 23, 41, 42}, .seed = 7}); }

struct Seen {
    StructureRecordBytes record;
    ModelSwitches switches;
};

Seen SeenOf(StructureState s) {
    FillStructureRecord(s);
    return {s.StructureRecord, s.Switches};
}

void CompareSeen(const Seen& got, const Seen& want, long long step) {
    const QByteArray stepText = QByteArray::number(step);
    QVERIFY2(got.record == want.record, "record of step " + stepText);
    QVERIFY2(SwitchByte(got.switches) == SwitchByte(want.switches), "switches of step " + stepText);
}

// What the user does between steps: the edits of a test case, keyed by the
// step after which they are made.
using Edits = std::map<long long, void (*)(StructureState&)>;

// As the editor does, the working copy too.
void NudgeVelocity(StructureState& s) { s.NewUy[22] = s.Uy[22] += 0.25L; }
void HalveDt(StructureState& s) { s.Dt /= 2; }
void ToTaons(StructureState& s) { s.Switches.Zivuzudu = true; }

// Runs `s` from step `from` to `to` as the window does, one Go: the
// history sees every step; `seen` gets each step's state as the user saw it
// (after that step's edits).
void Run(StructureState& s, RunHistory& history, long long from, long long to, const Edits& edits,
         std::map<long long, Seen>& seen) {
    QVERIFY(history.Begin(s, from));
    for (long long step = from + 1; step <= to; ++step) {
        QVERIFY(history.BeforeStep(s, step - 1));
        FastIntegrationStep(s);
        QVERIFY(history.AfterStep(s, step));
        if (const auto edit = edits.find(step); edit != edits.end()) edit->second(s);
        seen[step] = SeenOf(s);
    }
    QVERIFY(history.Finish(s, to, RunEnd::Interrupted));
}

// The window's changes inside a headless run: dt after step 7, the kind
// after step 13.
void StepWithChanges(StructureState& s) {
    static int calls = 0;
    FastIntegrationStep(s);
    ++calls;
    if (calls % 20 == 7) s.Dt = 0.02L;
    if (calls % 20 == 13) s.Switches.Zivuzudu = true;
}

void SlowStep(StructureState& s) {
    FastIntegrationStep(s);
    QThread::msleep(2);
}

// Keeps what every step of a run left.
class Collector : public RunObserver {
public:
    std::map<long long, Seen> seen;
    bool Begin(StructureState& s, long long step) override {
        seen[step] = SeenOf(s);
        return true;
    }
    bool AfterStep(StructureState& s, long long step) override {
        seen[step] = SeenOf(s);
        return true;
    }
    bool Finish(StructureState&, long long, RunEnd) override { return true; }
};


// A run file of `steps` steps of `s`, a frame every `every`, written as
// orbelin-replay writes one; `seen` gets every step's state.
void WriteRun(const std::string& path, StructureState s, long long steps, long long every,
              std::map<long long, Seen>& seen) {
    Collector collector;
    {
        auto writer = RunFileWriter::Create(path, every);
        RunPlan plan;
        plan.steps = steps;
        plan.step = FastIntegrationStep;
        plan.observers = {writer.get(), &collector};
        QCOMPARE(RunSteps(s, plan).done, steps);
    }
    seen = collector.seen;
}

QByteArray Contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long long ChangeTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

// Bytes of every file in `folder`.
long long FolderBytes(const std::string& folder) {
    long long bytes = 0;
    for (const QFileInfo& file : QDir(QString::fromStdString(folder)).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += file.size();
    return bytes;
}

// What a kill leaves of `history`: its files, under the names of a process
// that has ended, locked by no one once the history goes. The path of the
// history left.
std::string LeaveBehind(const RunHistory& history, const std::string& folder) {
    const QString own = QFileInfo(QString::fromStdString(history.path())).completeBaseName();
    const QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList({own + QStringLiteral(".*")}, QDir::Files)) {
        const QString left = QStringLiteral("history-999999-0") + name.mid(own.size());
        if (::link(QFile::encodeName(dir.filePath(name)).constData(), QFile::encodeName(dir.filePath(left)).constData()) != 0)
            return {};
    }
    return folder + "/history-999999-0.orbr";
}

// Another run put in place of the run file at `path`: the same length, so
// only what it holds tells them apart.
enum class Replaced { Not, Renamed, Rewritten, RewrittenSameTime, Truncated, Gone };

void Replace(const std::string& path, Replaced how) {
    if (how == Replaced::Not) return;
    if (how == Replaced::Gone) {
        QCOMPARE(::unlink(path.c_str()), 0);
        return;
    }
    if (how == Replaced::Truncated) {
        QCOMPARE(::truncate(path.c_str(), static_cast<off_t>(FrameOffset(3))), 0);
        return;
    }
    StructureState other = Crowd();
    other.NewX[1] = other.DisplayX[1] = other.X[1] += 0.5L;
    const std::string written = path + ".other";
    const long long frames = RunFileReader(path).frameCount();
    std::map<long long, Seen> ignored;
    WriteRun(written, other, 200, 4, ignored);
    QCOMPARE(RunFileReader(written).frameCount(), frames);
    if (how == Replaced::Renamed) {
        QCOMPARE(::rename(written.c_str(), path.c_str()), 0);
        return;
    }
    struct stat before {};
    QCOMPARE(::stat(path.c_str(), &before), 0);
    const QByteArray bytes = Contents(written);
    QCOMPARE(bytes.size(), static_cast<qsizetype>(before.st_size));
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (how == Replaced::RewrittenSameTime) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        QCOMPARE(ChangeTime(path), static_cast<long long>(before.st_mtim.tv_sec) * 1000000000LL + before.st_mtim.tv_nsec);
    }
}

} // namespace

Q_DECLARE_METATYPE(Replaced)

class TestRunHistory : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> shared;

private slots:
    void everyStepIsRebuiltAsTheRunHadIt_data() {
        QTest::addColumn<long long>("every");
        QTest::addColumn<long long>("capBytes");
        QTest::addColumn<long long>("steps");
        QTest::addColumn<long long>("stopAt"); // the run is stopped and started again there
        QTest::addColumn<bool>("withEdits");
        const long long noCap = RunHistory::DefaultCapBytes;
        const long long tenFrames = RunHeaderSize + 10 * RunFrameSize;
        QTest::newRow("frames and between") << 10LL << noCap << 57LL << 0LL << false;
        QTest::newRow("edits between steps") << 10LL << noCap << 57LL << 0LL << true;
        QTest::newRow("edits while stopped") << 10LL << noCap << 57LL << 23LL << true;
        QTest::newRow("thinned") << 2LL << tenFrames << 150LL << 0LL << false;
        QTest::newRow("thinned with edits") << 3LL << tenFrames << 150LL << 41LL << true;
    }
    void everyStepIsRebuiltAsTheRunHadIt() {
        QFETCH(long long, every);
        QFETCH(long long, capBytes);
        QFETCH(long long, steps);
        QFETCH(long long, stopAt);
        QFETCH(bool, withEdits);
        QTemporaryDir dir;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), every, capBytes);
        StructureState s = Crowd();
        std::map<long long, Seen> seen{{0, SeenOf(s)}};
        Edits edits;
        if (withEdits) edits = {{23, NudgeVelocity}, {24, HalveDt}, {41, ToTaons}, {50, NudgeVelocity}};
        if (stopAt > 0) {
            Run(s, history, 0, stopAt, {}, seen);
            // Changed while no run goes: the next Go starts from the change.
            if (const auto edit = edits.find(stopAt); edit != edits.end()) edit->second(s);
            seen[stopAt] = SeenOf(s);
        }
        Run(s, history, stopAt, steps, edits, seen);
        QCOMPARE(history.lastStep(), steps);
        QVERIFY(history.fileBytes() <= capBytes);
        if (capBytes != RunHistory::DefaultCapBytes) QVERIFY(history.spacing() > every);

        // Forwards as playback goes, then backwards and at random as a
        // slider is dragged.
        for (long long step = history.firstStep(); step <= steps; ++step)
            CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
        for (long long step = steps; step >= history.firstStep(); step -= 7)
            CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
        std::mt19937 rng(3);
        std::uniform_int_distribution<long long> any(history.firstStep(), steps);
        for (int n = 0; n < 40; ++n) {
            const long long step = any(rng);
            CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
        }
    }

    void continuedRunEndsAsTheRunThatNeverWentBack_data() {
        QTest::addColumn<long long>("from");
        QTest::newRow("start") << 0LL;
        QTest::newRow("on a frame") << 30LL;
        QTest::newRow("between frames") << 37LL;
        QTest::newRow("the step of an edit") << 23LL;
        QTest::newRow("the present") << 60LL;
    }
    void continuedRunEndsAsTheRunThatNeverWentBack() {
        QFETCH(long long, from);
        QTemporaryDir dir;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), 10);
        StructureState s = Crowd();
        std::map<long long, Seen> seen{{0, SeenOf(s)}};
        const Edits edits{{23, NudgeVelocity}};
        Run(s, history, 0, 60, edits, seen);

        StructureState again = history.ContinueFrom(from);
        QCOMPARE(history.lastStep(), from);
        CompareSeen(SeenOf(again), seen[from], from);
        std::map<long long, Seen> seenAgain;
        Run(again, history, from, 60, from < 23 ? edits : Edits{}, seenAgain);
        CompareSeen(SeenOf(again), seen[60], 60);
        // The history holds the new steps, not the dropped ones twice.
        for (long long step = 0; step <= 60; ++step)
            CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
    }

    void slowStepsAreKeptByTime() {
        // Steps of a few milliseconds, a frame every 5 ms of them.
        QTemporaryDir dir;
        RunHistory history(SlowStep, dir.path().toStdString(), 1000);
        history.setFrameInterval(0.005);
        StructureState s = Crowd();
        std::map<long long, Seen> seen{{0, SeenOf(s)}};
        QVERIFY(history.Begin(s, 0));
        for (long long step = 1; step <= 30; ++step) {
            QVERIFY(history.BeforeStep(s, step - 1));
            SlowStep(s);
            QVERIFY(history.AfterStep(s, step));
            seen[step] = SeenOf(s);
        }
        QVERIFY(history.frameCount() >= 6);
        for (long long step = 30; step >= 0; --step)
            CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
        // The file says why each frame is there: these are there for the
        // time, not for a multiple of every.
        const RunFileReader reader(history.path());
        QCOMPARE(reader.frameCount(), history.frameCount());
        for (long long k = 0; k < reader.frameCount(); ++k) {
            const RunFrame f = reader.frame(k);
            const FrameReason want = k == 0 ? FrameReason::Start : FrameReason::Time;
            QVERIFY2(f.reason == want, qPrintable(QStringLiteral("frame %1 of step %2: reason %3")
                                                      .arg(k)
                                                      .arg(f.step)
                                                      .arg(int(f.reason))));
        }
    }

    void aChangedStateStartsANewFrame() {
        // An edit between steps is kept even on a step with no interval frame.
        QTemporaryDir dir;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), 100);
        StructureState s = Crowd();
        std::map<long long, Seen> seen;
        Run(s, history, 0, 20, {{5, HalveDt}, {12, NudgeVelocity}}, seen);
        // The start, the two edits, and where the run stopped.
        QCOMPARE(history.frameCount(), 4LL);
    }

    void aNewStructureStartsANewHistory() {
        QTemporaryDir dir;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), 10);
        StructureState s = Crowd();
        std::map<long long, Seen> seen;
        Run(s, history, 0, 25, {}, seen);
        // Open sets the step count to 0: what came before is no part of this run.
        StructureState other = Crowd();
        other.NewX[1] = other.DisplayX[1] = other.X[1] += 1;
        std::map<long long, Seen> seenOther{{0, SeenOf(other)}};
        Run(other, history, 0, 5, {}, seenOther);
        QCOMPARE(history.firstStep(), 0LL);
        QCOMPARE(history.lastStep(), 5LL);
        for (long long step = 0; step <= 5; ++step)
            CompareSeen(SeenOf(history.StateAt(step)), seenOther[step], step);
        QVERIFY_THROWS_EXCEPTION(std::exception, history.StateAt(6));
    }

    void anImportedRunFileIsRebuiltAsItRan() {
        QTemporaryDir dir;
        const std::string runFile = dir.filePath(QStringLiteral("run.orbr")).toStdString();
        StructureState s = Crowd();
        Collector collector;
        {
            auto writer = RunFileWriter::Create(runFile, 4);
            RunPlan plan;
            plan.steps = 20;
            plan.step = StepWithChanges;
            plan.observers = {writer.get(), &collector};
            QCOMPARE(RunSteps(s, plan).done, 20LL);
        }
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), 100);
        history.Import(runFile);
        QCOMPARE(history.firstStep(), 0LL);
        QCOMPARE(history.lastStep(), 20LL);
        for (long long step = 0; step <= 20; ++step)
            CompareSeen(SeenOf(history.StateAt(step)), collector.seen[step], step);
        // Continued, it records on as the window's own run.
        StructureState again = history.ContinueFrom(9);
        std::map<long long, Seen> seen;
        Run(again, history, 9, 12, {}, seen);
        CompareSeen(SeenOf(history.StateAt(12)), collector.seen[12], 12);

        // What is no run leaves nothing behind.
        const std::string text = dir.filePath(QStringLiteral("notes.orbr")).toStdString();
        std::FILE* f = std::fopen(text.c_str(), "w");
        std::fputs("not a run", f);
        std::fclose(f);
        QVERIFY_THROWS_EXCEPTION(RunFileError, history.Import(text));
        QVERIFY(history.empty());
    }

    // An opened run file is read where it is: the cache holds only what the
    // window adds to it, the file is never written, and every step, before
    // and after a continue from inside it, is as the runs had it.
    void anImportedRunIsReadWhereItIs_data() {
        QTest::addColumn<long long>("from");      // continued from
        QTest::addColumn<long long>("capFrames"); // of the history's own file; 0: the default cap
        QTest::newRow("between frames") << 37LL << 0LL;
        QTest::newRow("on a frame") << 40LL << 0LL;
        QTest::newRow("the first step") << 0LL << 0LL;
        QTest::newRow("the last step") << 200LL << 0LL;
        QTest::newRow("own part thinned") << 37LL << 10LL;
    }
    void anImportedRunIsReadWhereItIs() {
        QFETCH(long long, from);
        QFETCH(long long, capFrames);
        QTemporaryDir dir;
        const std::string runFile = dir.filePath(QStringLiteral("run.orbr")).toStdString();
        const std::string cache = dir.filePath(QStringLiteral("cache")).toStdString();
        std::map<long long, Seen> seen;
        WriteRun(runFile, Crowd(), 200, 4, seen);
        const QByteArray bytes = Contents(runFile);
        const long long changed = ChangeTime(runFile);
        const RunFileReader reader(runFile);
        const long long cap = capFrames > 0 ? FrameOffset(capFrames) : RunHistory::DefaultCapBytes;
        RunHistory history(FastIntegrationStep, cache, 5, cap);
        history.Import(runFile);
        QVERIFY2(FolderBytes(cache) < FrameOffset(1), qPrintable(QString::number(FolderBytes(cache))));
        QCOMPARE(history.frameCount(), reader.frameCount());
        QCOMPARE(history.firstStep(), 0LL);
        QCOMPARE(history.lastStep(), 200LL);
        for (long long step = 0; step <= 200; ++step) CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);

        history.ContinueFrom(from);
        QVERIFY(history.UndoContinue());
        QCOMPARE(history.lastStep(), 200LL);
        for (long long step = 200; step >= 0; step -= 7) CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);

        StructureState again = history.ContinueFrom(from);
        CompareSeen(SeenOf(again), seen[from], from);
        const long long to = from + (capFrames > 0 ? 400 : 60);
        std::map<long long, Seen> seenAgain;
        Run(again, history, from, to, {{from + 3, NudgeVelocity}}, seenAgain);
        QCOMPARE(history.lastStep(), to);
        for (long long step = 0; step <= to; ++step)
            CompareSeen(SeenOf(history.StateAt(step)), step <= from ? seen[step] : seenAgain[step], step);
        // The cache holds the continued run only; thinned, the file's frames
        // up to the step continued from all stay.
        QVERIFY(history.fileBytes() <= std::min(cap, FrameOffset((to - from) / 5 + 3)));
        if (capFrames > 0) QVERIFY(history.spacing() > 5);
        const std::vector<long long> frames = history.frameSteps();
        for (long long k = 0; k < reader.frameCount(); ++k) {
            const RunFrame f = reader.frame(k);
            if (f.step > from || ClosesRun(f.reason)) break;
            QCOMPARE(frames[static_cast<std::size_t>(k)], f.step);
        }
        QVERIFY(Contents(runFile) == bytes);
        QCOMPARE(ChangeTime(runFile), changed);
    }

    // A kill after an opened run was continued: the next start takes the
    // whole run up again while the file is as it was; when the file is gone
    // or holds another run, only what the history itself kept comes back,
    // never the other run's frames as this one's.
    void aHistoryLeftAfterAnImportIsTakenUpWhole_data() {
        QTest::addColumn<Replaced>("how");
        QTest::addColumn<bool>("continued");
        QTest::addColumn<int>("want"); // 0: the whole run, 1: the continued part, 2: refused
        QTest::newRow("as it was") << Replaced::Not << true << 0;
        QTest::newRow("as it was, not continued") << Replaced::Not << false << 0;
        QTest::newRow("another run renamed over it") << Replaced::Renamed << true << 1;
        QTest::newRow("rewritten in place") << Replaced::Rewritten << true << 1;
        QTest::newRow("rewritten, time of change put back") << Replaced::RewrittenSameTime << true << 1;
        QTest::newRow("truncated") << Replaced::Truncated << true << 1;
        QTest::newRow("gone") << Replaced::Gone << true << 1;
        QTest::newRow("another run, nothing continued") << Replaced::Renamed << false << 2;
        QTest::newRow("gone, nothing continued") << Replaced::Gone << false << 2;
    }
    void aHistoryLeftAfterAnImportIsTakenUpWhole() {
        QFETCH(Replaced, how);
        QFETCH(bool, continued);
        QFETCH(int, want);
        QTemporaryDir dir;
        const std::string runFile = dir.filePath(QStringLiteral("run.orbr")).toStdString();
        const std::string folder = dir.filePath(QStringLiteral("orbelin")).toStdString();
        std::map<long long, Seen> seen;
        WriteRun(runFile, Crowd(), 200, 4, seen);
        const long long from = 37, to = continued ? 80 : 200;
        std::map<long long, Seen> seenAgain;
        std::string left;
        {
            RunHistory history(FastIntegrationStep, folder, 5);
            history.Import(runFile);
            if (continued) {
                StructureState again = history.ContinueFrom(from);
                Run(again, history, from, to, {{from + 3, NudgeVelocity}}, seenAgain);
            }
            left = LeaveBehind(history, folder);
            QVERIFY(!left.empty());
        }
        Replace(runFile, how);
        if (want == 2) {
            try {
                RunHistory::Adopt(FastIntegrationStep, left);
                QFAIL("taken up without its run file");
            } catch (const RunFileError& e) {
                QVERIFY2(std::string(e.what()).find(runFile) != std::string::npos, e.what());
            }
            return;
        }
        auto history = RunHistory::Adopt(FastIntegrationStep, left);
        QCOMPARE(history->lastStep(), to);
        if (want == 0) QCOMPARE(history->firstStep(), 0LL);
        else QVERIFY(history->firstStep() > from);
        for (long long step = history->firstStep(); step <= to; ++step)
            CompareSeen(SeenOf(history->StateAt(step)), step <= from || !continued ? seen[step] : seenAgain[step], step);
        StructureState on = history->StateAt(to);
        std::map<long long, Seen> more;
        Run(on, *history, to, to + 10, {}, more);
        CompareSeen(SeenOf(history->StateAt(to + 10)), more[to + 10], to + 10);
        history.reset();
        QCOMPARE(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList());
    }

    // Held open from the import on: a new file under its name is not read,
    // and a file changed under the window is refused, not shown as the run.
    void aRunFileChangedWhileOpenIsRefused_data() {
        QTest::addColumn<Replaced>("how");
        QTest::addColumn<bool>("readable");
        QTest::newRow("another run renamed over it") << Replaced::Renamed << true;
        QTest::newRow("removed") << Replaced::Gone << true;
        QTest::newRow("rewritten in place") << Replaced::Rewritten << false;
        QTest::newRow("rewritten, time of change put back") << Replaced::RewrittenSameTime << false;
        QTest::newRow("truncated") << Replaced::Truncated << false;
    }
    void aRunFileChangedWhileOpenIsRefused() {
        QFETCH(Replaced, how);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const std::string runFile = dir.filePath(QStringLiteral("run.orbr")).toStdString();
        std::map<long long, Seen> seen;
        WriteRun(runFile, Crowd(), 200, 4, seen);
        RunHistory history(FastIntegrationStep, dir.filePath(QStringLiteral("cache")).toStdString(), 5);
        history.Import(runFile);
        CompareSeen(SeenOf(history.StateAt(100)), seen[100], 100);
        Replace(runFile, how);
        for (long long step : {0LL, 37LL, 150LL, 199LL}) {
            if (readable) {
                CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
                continue;
            }
            try {
                history.StateAt(step);
                QFAIL(qPrintable(QStringLiteral("step %1 shown").arg(step)));
            } catch (const RunFileError& e) {
                QVERIFY2(std::string(e.what()).find(runFile) != std::string::npos, e.what());
            }
        }
        if (!readable) QVERIFY_THROWS_EXCEPTION(RunFileError, history.frame(3));
    }

    void theFileIsPrivateAndGoesWithTheHistory() {
        QTemporaryDir dir;
        const std::string folder = dir.filePath(QStringLiteral("cache/orbelin")).toStdString();
        const std::string left = folder + "/history-999999-0.orbr";
        // Left by a process that ended: nobody holds it locked.
        {
            RunHistory first(FastIntegrationStep, folder);
            QVERIFY(::link(first.path().c_str(), left.c_str()) == 0);
        }
        QVERIFY(QFile::exists(QString::fromStdString(left)));
        struct stat info {};
        QCOMPARE(::stat(folder.c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);

        std::string path;
        {
            RunHistory live(FastIntegrationStep, folder);
            path = live.path();
            // What an ended process left waits for the user's answer.
            QVERIFY(QFile::exists(QString::fromStdString(left)));
            QCOMPARE(RunHistory::LeftBehind(folder), std::vector<std::string>{left});
            QCOMPARE(::stat(path.c_str(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0600u);
            // A second history (another window) leaves the live one alone.
            RunHistory second(FastIntegrationStep, folder);
            QVERIFY(second.path() != path);
            QVERIFY(QFile::exists(QString::fromStdString(path)));
            RunHistory::Discard(path);
            QVERIFY(QFile::exists(QString::fromStdString(path)));
        }
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        RunHistory::Discard(left);
        QVERIFY(!QFile::exists(QString::fromStdString(left)));
    }

    // A process that ended mid-run left its history and its note: taken up
    // again, every step rebuilds as the run had it, and the run goes on.
    void aHistoryLeftBehindIsTakenUpAgain() {
        QTemporaryDir dir;
        const std::string folder = dir.filePath(QStringLiteral("orbelin")).toStdString();
        const std::string left = folder + "/history-999999-0.orbr";
        StructureState s = Crowd();
        std::map<long long, Seen> seen{{0, SeenOf(s)}};
        {
            RunHistory first(FastIntegrationStep, folder, 5);
            Run(s, first, 0, 42, {{17, NudgeVelocity}}, seen);
            first.WriteNote("file=crowd.orbl\n");
            QVERIFY(::link(first.path().c_str(), left.c_str()) == 0);
            const std::string note = first.path().substr(0, first.path().size() - 5) + ".note";
            QVERIFY(::link(note.c_str(), (folder + "/history-999999-0.note").c_str()) == 0);
            // A frame torn by the kill.
            std::FILE* f = std::fopen(left.c_str(), "ab");
            std::fputs("torn", f);
            std::fclose(f);
        }
        QCOMPARE(RunHistory::NoteOf(left), std::string("file=crowd.orbl\n"));
        auto history = RunHistory::Adopt(FastIntegrationStep, left);
        QCOMPARE(history->firstStep(), 0LL);
        QCOMPARE(history->lastStep(), 42LL); // where the run stopped
        for (long long step = 0; step <= 42; ++step) CompareSeen(SeenOf(history->StateAt(step)), seen[step], step);
        // Held now: no other start takes it too.
        QVERIFY(RunHistory::LeftBehind(folder).empty());
        QVERIFY_THROWS_EXCEPTION(OutputError, RunHistory::Adopt(FastIntegrationStep, left));
        StructureState on = history->StateAt(42);
        std::map<long long, Seen> more;
        Run(on, *history, 42, 50, {}, more);
        for (long long step = 43; step <= 50; ++step) CompareSeen(SeenOf(history->StateAt(step)), more[step], step);
        history.reset();
        QVERIFY(!QFile::exists(QString::fromStdString(left)));
        QVERIFY(RunHistory::NoteOf(left).empty());
    }

    // At its cap the history keeps its first step, its recent part dense,
    // and further back every other frame again and again.
    void thinningKeepsTheBeginningAndTheRecentPartDense() {
        QTemporaryDir dir;
        const long long every = 4;
        const long long cap = RunHeaderSize + 40 * RunFrameSize;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), every, cap);
        StructureState s = Crowd();
        std::map<long long, Seen> seen{{0, SeenOf(s)}};
        Run(s, history, 0, 4000, {}, seen);
        QVERIFY(history.fileBytes() <= cap);
        const std::vector<long long> frames = history.frameSteps();
        QCOMPARE(frames.front(), 0LL);
        QCOMPARE(frames.back(), 4000LL);
        std::vector<long long> spacing;
        for (std::size_t k = 1; k < frames.size(); ++k) spacing.push_back(frames[k] - frames[k - 1]);
        QString shown;
        for (long long d : spacing) shown += QString::number(d) + u' ';
        // Newest first: the spacing never narrows going back, and each is
        // the run's own spacing times a power of two.
        QCOMPARE(spacing.back(), every);
        for (std::size_t k = 0; k + 1 < spacing.size(); ++k)
            QVERIFY2(spacing[k] >= spacing[k + 1], qPrintable(shown));
        for (long long d : spacing) QVERIFY2(d % every == 0 && std::has_single_bit(static_cast<unsigned long long>(d / every)), qPrintable(shown));
        QVERIFY2(spacing.front() >= 64 * every, qPrintable(shown));
        for (long long step : {0LL, 1LL, 999LL, 2048LL, 3999LL, 4000LL})
            CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
    }

    // A full disk keeps what is on disk, whole frames only; the run goes on,
    // and recording takes up again once a write succeeds.
    void aFullDiskKeepsWhatIsOnDisk() {
        QTemporaryDir dir;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), 5);
        StructureState s = Crowd();
        std::map<long long, Seen> seen{{0, SeenOf(s)}};
        {
            const FileSizeLimit full(static_cast<rlim_t>(FrameOffset(4) + 100));
            QVERIFY(full.active);
            Run(s, history, 0, 30, {{22, NudgeVelocity}}, seen);
            QVERIFY(!history.suspended().empty());
            QVERIFY(history.failure().empty());
        }
        QCOMPARE(history.fileBytes(), FrameOffset(4));
        {
            const RunFileReader reader(history.path());
            QCOMPARE(reader.frameCount(), 4LL);
            QCOMPARE(reader.frame(3).step, 15LL);
        }
        for (long long step = 0; step <= 21; ++step) CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
        // Space again: the next frame is written; the steps the unkept edit
        // changed cannot be rebuilt and say so, the later ones can.
        Run(s, history, 30, 50, {}, seen);
        QVERIFY(history.suspended().empty());
        QVERIFY_THROWS_EXCEPTION(RunFileError, history.StateAt(25));
        for (long long step = 35; step <= 50; ++step) CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
        QCOMPARE(RunFileReader(history.path()).frameCount(), 8LL);
    }

    // Continuing from a step can be taken back until the run goes on.
    void aContinueIsTakenBackUntilTheRunGoesOn() {
        QTemporaryDir dir;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), 10);
        StructureState s = Crowd();
        std::map<long long, Seen> seen{{0, SeenOf(s)}};
        Run(s, history, 0, 60, {}, seen);
        const long long bytes = history.fileBytes();
        QCOMPARE(history.LaterThan(12), 48LL);
        history.ContinueFrom(12);
        QCOMPARE(history.lastStep(), 12LL);
        QVERIFY(history.MayUndoContinue());
        QVERIFY(history.UndoContinue());
        QCOMPARE(history.lastStep(), 60LL);
        QCOMPARE(history.fileBytes(), bytes);
        for (long long step = 0; step <= 60; step += 3) CompareSeen(SeenOf(history.StateAt(step)), seen[step], step);
        StructureState on = history.ContinueFrom(12);
        std::map<long long, Seen> more;
        Run(on, history, 12, 14, {}, more);
        QVERIFY(!history.MayUndoContinue());
        QVERIFY(!history.UndoContinue());
        QCOMPARE(history.lastStep(), 14LL);
        // Steps 0 and 10, and 14 where the run stopped.
        QCOMPARE(history.fileBytes(), FrameOffset(3));
    }

    // The cache folder is used only as the user's own private folder: in a
    // folder all users share, another user's folder, or a link planted
    // there, is refused, and nothing in them is touched.
    void aFolderOthersHoldIsNotUsed() {
        if (::geteuid() == 0) {
            // Root sets the scene as another user would, then the history's
            // user (nobody) meets it.
            shared = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/orbelin-shared-XXXXXX"));
            QVERIFY(shared->isValid());
            const std::string root = shared->path().toStdString();
            QCOMPARE(::chmod(root.c_str(), 01777), 0);
            const passwd* nobody = ::getpwnam("nobody");
            QVERIFY(nobody != nullptr);
            uid_t other = 4242;
            while (::getpwuid(other) != nullptr) ++other;
            // Another user's open folder, holding that user's history.
            const std::string open = root + "/open/orbelin";
            QCOMPARE(::mkdir((root + "/open").c_str(), 01777), 0);
            QCOMPARE(::chmod((root + "/open").c_str(), 01777), 0);
            QCOMPARE(::mkdir(open.c_str(), 0777), 0);
            QCOMPARE(::chmod(open.c_str(), 0777), 0);
            std::FILE* f = std::fopen((open + "/history-1-0.orbr").c_str(), "w");
            std::fclose(f);
            QCOMPARE(::chown(open.c_str(), other, other), 0);
            QCOMPARE(::chown((open + "/history-1-0.orbr").c_str(), other, other), 0);
            // A link to the user's own folder, planted by another user.
            const std::string keep = root + "/keep";
            QCOMPARE(::mkdir(keep.c_str(), 0700), 0);
            f = std::fopen((keep + "/history-1-0.orbr").c_str(), "w");
            std::fputs("the user's own", f);
            std::fclose(f);
            QCOMPARE(::chown(keep.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            QCOMPARE(::chown((keep + "/history-1-0.orbr").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            QCOMPARE(::mkdir((root + "/link").c_str(), 01777), 0);
            QCOMPARE(::chmod((root + "/link").c_str(), 01777), 0);
            QCOMPARE(::symlink(keep.c_str(), (root + "/link/orbelin").c_str()), 0);
            QCOMPARE(::lchown((root + "/link/orbelin").c_str(), other, other), 0);
            qputenv("ORBELIN_SHARED_CACHE", shared->path().toLocal8Bit());
            RerunAsNobody();
            qunsetenv("ORBELIN_SHARED_CACHE");
            QVERIFY(QFile::exists(QString::fromStdString(open + "/history-1-0.orbr")));
            QCOMPARE(QDir(QString::fromStdString(open)).entryList(QDir::Files).size(), 1);
            QCOMPARE(QDir(QString::fromStdString(keep)).entryList(QDir::Files).size(), 1);
            QFile own(QString::fromStdString(keep + "/history-1-0.orbr"));
            QVERIFY(own.open(QIODevice::ReadOnly));
            QCOMPARE(own.readAll(), QByteArray("the user's own"));
            return;
        }
        const QByteArray root = qgetenv("ORBELIN_SHARED_CACHE");
        if (root.isEmpty()) QSKIP("the scene needs root to hand folders to other users");
        for (const char* folder : {"/open/orbelin", "/link/orbelin"}) {
            const std::string path = root.toStdString() + folder;
            QVERIFY_THROWS_EXCEPTION(OutputError, RunHistory(FastIntegrationStep, path));
            QVERIFY(RunHistory::LeftBehind(path).empty());
            RunHistory::Discard(path + "/history-1-0.orbr");
        }
        // A folder of the user's own that others may write is refused too.
        QTemporaryDir mine;
        const std::string open = mine.filePath(QStringLiteral("orbelin")).toStdString();
        QCOMPARE(::mkdir(open.c_str(), 0700), 0);
        QCOMPARE(::chmod(open.c_str(), 0770), 0);
        QVERIFY_THROWS_EXCEPTION(OutputError, RunHistory(FastIntegrationStep, open));
        QCOMPARE(::chmod(open.c_str(), 0700), 0);
        RunHistory fine(FastIntegrationStep, open);
        QVERIFY(QFile::exists(QString::fromStdString(fine.path())));
    }

    void theCacheFolderFollowsTheBaseDirectoryRules() {
        qputenv("XDG_CACHE_HOME", "/somewhere/cache");
        QCOMPARE(RunHistory::DefaultFolder(), std::string("/somewhere/cache/orbelin"));
        qputenv("XDG_CACHE_HOME", "relative");
        qputenv("HOME", "/home/someone");
        QCOMPARE(RunHistory::DefaultFolder(), std::string("/home/someone/.cache/orbelin"));
        qunsetenv("XDG_CACHE_HOME");
        QCOMPARE(RunHistory::DefaultFolder(), std::string("/home/someone/.cache/orbelin"));
    }
};

QTEST_GUILESS_MAIN(TestRunHistory)
#include "tst_run_history.moc"
