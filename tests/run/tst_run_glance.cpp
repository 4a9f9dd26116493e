// The run at a glance: its points are the measures of the frames a run
// history keeps, one per step, as a plain computation from the file finds
// them, however the run grew, was edited, thinned or taken up again.
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include "fixtures/crowd.h"
#include "model/fast_step.h"
#include "run/run_file_reader.h"
#include "run/run_glance.h"
#include "run/run_history.h"
#include "storage/structure_file.h"

namespace {

StructureState Crowd(unsigned seed) {
    return ::Crowd({.occupied = {1, 2, 3, 21, 22, 23, 41, 42, 60}, .seed = seed, .movingZ = true});
}

// The measures of every kept step, straight from the history's file: the
// last frame at each step, every pair and every particle looked at.
std::vector<GlancePoint> BruteForce(const std::string& path) {
    const RunFileReader reader(path);
    std::vector<GlancePoint> points;
    for (long long k = 0; k < reader.frameCount(); ++k) {
        const RunFrame f = reader.frame(k);
        if (k + 1 < reader.frameCount() && reader.frame(k + 1).step == f.step) continue;
        StructureState s;
        s.StructureRecord = f.record;
        LoadStructureRecord(s);
        GlancePoint p;
        p.step = f.step;
        std::vector<int> present;
        for (int i = 1; i <= MaxSlots; ++i)
            if (s.IsPresent(i)) present.push_back(i);
        Real cx = 0, cy = 0, cz = 0;
        for (int i : present) cx += s.X[i], cy += s.Y[i], cz += s.Z[i];
        const auto n = static_cast<Real>(present.size());
        for (int i : present)
            p.r_max = std::max(p.r_max, std::hypot(s.X[i] - cx / n, s.Y[i] - cy / n, s.Z[i] - cz / n));
        p.d_min = std::numeric_limits<Real>::infinity();
        for (int i : present)
            for (int j : present)
                if (i != j) p.d_min = std::min(p.d_min, std::hypot(s.X[i] - s.X[j], s.Y[i] - s.Y[j], s.Z[i] - s.Z[j]));
        for (int i : present) {
            if (f.switches.blockade && IsBlockadeSlot(i)) continue;
            p.kinetic_energy += (s.Ux[i] * s.Ux[i] + s.Uy[i] * s.Uy[i] + s.Uz[i] * s.Uz[i]) / 2;
        }
        points.push_back(p);
    }
    return points;
}

bool Near(Real a, Real b) { return std::fabs(a - b) <= 1e-15L * std::max<Real>(1, std::fabs(b)); }

void Update(RunGlance& glance, const RunHistory& history) {
    glance.Update(
        history.frameCount(), [&](long long k) { return history.frameStep(k); },
        [&](long long k) { return history.frame(k); });
}

void CompareWithFile(const RunGlance& glance, const RunHistory& history) {
    const std::vector<GlancePoint> want = BruteForce(history.path());
    const std::vector<GlancePoint>& got = glance.points();
    QCOMPARE(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        const QByteArray at = "step " + QByteArray::number(want[k].step);
        QCOMPARE(got[k].step, want[k].step);
        QVERIFY2(Near(got[k].r_max, want[k].r_max), at + " r_max");
        QVERIFY2(Near(got[k].d_min, want[k].d_min), at + " d_min");
        QVERIFY2(Near(got[k].kinetic_energy, want[k].kinetic_energy), at + " kinetic energy");
    }
}

// Steps from `from` to `to` as the window runs them, the glance brought up
// to date every `look` steps as the timeline does while a run goes.
void Run(StructureState& s, RunHistory& history, RunGlance& glance, long long from, long long to, long long look) {
    glance.ForgetFrom(from);
    QVERIFY(history.Begin(s, from));
    for (long long step = from + 1; step <= to; ++step) {
        QVERIFY(history.BeforeStep(s, step - 1));
        FastIntegrationStep(s);
        QVERIFY(history.AfterStep(s, step));
        if (step % look == 0) Update(glance, history);
    }
    Update(glance, history);
}

} // namespace

class TestRunGlance : public QObject {
    Q_OBJECT
private slots:
    void pointsAreTheMeasuresOfTheKeptFrames_data() {
        QTest::addColumn<long long>("capFrames"); // of the history file
        QTest::newRow("every frame kept") << 0LL;
        QTest::newRow("thinned") << 12LL;
    }
    void pointsAreTheMeasuresOfTheKeptFrames() {
        QFETCH(long long, capFrames);
        QTemporaryDir dir;
        const long long cap = capFrames ? static_cast<long long>(RunHeaderSize + capFrames * RunFrameSize)
                                        : RunHistory::DefaultCapBytes;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), 10, cap);
        RunGlance glance;
        StructureState s = Crowd(3);
        s.Switches.blockade = true;

        Run(s, history, glance, 0, 95, 7);
        CompareWithFile(glance, history);

        // Edits at the present, then on: frames of a change at step 95.
        s.Dt /= 2;
        s.NewUx[21] = s.Ux[21] += 0.5L;
        Run(s, history, glance, 95, 180, 30);
        CompareWithFile(glance, history);

        // Taken up again at step 42 with another velocity: the steps after it
        // are another run's, at the same step numbers.
        StructureState back = history.ContinueFrom(42);
        back.NewUy[2] = back.Uy[2] -= 0.75L;
        Run(back, history, glance, 42, 200, 50);
        CompareWithFile(glance, history);

        // Another structure in the same history.
        StructureState other = Crowd(9);
        Run(other, history, glance, 0, 60, 60);
        CompareWithFile(glance, history);
        QVERIFY(glance.points().size() > 3);
    }

    void aRunAlreadySeenIsNotReadAgain() {
        QTemporaryDir dir;
        RunHistory history(FastIntegrationStep, dir.path().toStdString(), 10);
        RunGlance glance;
        StructureState s = Crowd(5);
        Run(s, history, glance, 0, 100, 1000);
        long long reads = 0;
        auto update = [&] {
            glance.Update(
                history.frameCount(), [&](long long k) { return history.frameStep(k); },
                [&](long long k) {
                    ++reads;
                    return history.frame(k);
                });
        };
        update();
        // The first frame says which run it is; the last may still change.
        QCOMPARE(reads, 2LL);
        reads = 0;
        Run(s, history, glance, 100, 130, 1000);
        update();
        QCOMPARE(reads, 2LL);
        CompareWithFile(glance, history);
    }
};

QTEST_GUILESS_MAIN(TestRunGlance)
#include "tst_run_glance.moc"
