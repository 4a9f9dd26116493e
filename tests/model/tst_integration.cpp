/*
 * Drives IntegrationStep over small structures and checks what it leaves in the current, displayed
 * and working (New) arrays. Expected motion is worked out from ForceX read before the step, or
 * from a copy of the state taken beforehand. Two helpers carry most of the bookkeeping: one
 * compares the current and displayed values of two states, the other checks that the working copy
 * agrees with the current values. That agreement must hold after a completed step and after a
 * failed one.
 */
#include <QtTest>

#include "model/errors.h"
#include "model/forces.h"
#include "model/integration.h"
#include "model_fixtures.h"

namespace {

// Equality is exact and covers positions, velocities and displayed positions. The working arrays
// are left to WorkingCopyIsCurrent.
bool SameCurrent(const StructureState& a, const StructureState& b) {
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.Ux == b.Ux && a.Uy == b.Uy &&
           a.Uz == b.Uz && a.DisplayX == b.DisplayX && a.DisplayY == b.DisplayY &&
           a.DisplayZ == b.DisplayZ;
}

bool WorkingCopyIsCurrent(const StructureState& s) {
    return s.NewX == s.X && s.NewY == s.Y && s.NewZ == s.Z && s.NewUx == s.Ux &&
           s.NewUy == s.Uy && s.NewUz == s.Uz;
}

// A small moving structure from all three groups, with the shells in use.
StructureState Cluster() {
    // Each group has one slot that the blockade holds (16, 40, 60) and one that stays free (3, 22,
    // 45). Both sets mix resting and launched particles, so holding a velocity can be told apart
    // from zeroing it.
    StructureState s;
    UsualConstants(s);
    Place(s, 3, 0, 0, 0);
    Place(s, 16, 0.9L, 0.1L, 0);
    Place(s, 22, 0, 1, 0.2L);
    Place(s, 40, 1, 1, -0.3L);
    Place(s, 45, 0.5L, 0.5L, 0.8L);
    Place(s, 60, -0.6L, 0.4L, 0.1L);
    Launch(s, 16, 0.5L, -0.25L, 0.125L);
    Launch(s, 40, -0.5L, 0, 0.5L);
    Launch(s, 45, 0.1L, 0.2L, 0.3L);
    return s;
}

} // namespace

class TestIntegration : public QObject {
    Q_OBJECT
private slots:
    void zeroStepMovesNothing();
    void loneParticleCoasts();
    void pes1PairOneStep();
    void blockade_data();
    void blockade();
    void releasedParticlesKeepTheirVelocity();
    void faultKeepsLastCompletedStep_data();
    void faultKeepsLastCompletedStep();
};

void TestIntegration::zeroStepMovesNothing() {
    StructureState s = Cluster();
    // With a zero step both updates add exactly nothing, even for the launched particles. The
    // blockade is off so that 16, 40 and 60 pass through the update instead of being held.
    s.Dt = 0;
    s.Switches.blockade = false;
    const StructureState before = s;
    IntegrationStep(s);
    QVERIFY(SameCurrent(s, before));
    QVERIFY(WorkingCopyIsCurrent(s));
}

// Alone, a particle keeps its velocity; absent slots keep whatever they hold.
void TestIntegration::loneParticleCoasts() {
    StructureState s = ShellStructure();
    s.Dt = 0.01L;
    Place(s, 7, 0);
    Launch(s, 7, 1, 0, 0);
    // Current and working values are set alike, so the absent slot starts out consistent with the
    // working-copy check at the end.
    s.X[8] = s.NewX[8] = 0.5L;
    s.Ux[8] = s.NewUx[8] = 3;
    for (int step = 0; step < 100; ++step) IntegrationStep(s);
    // 0.01 has no exact binary form, so a hundred additions may miss 1 slightly. The velocity has
    // no force to add and must stay exactly 1.
    QVERIFY(std::fabs(s.X[7] - 1) < 1e-16L);
    QCOMPARE(s.Ux[7] == 1, true);
    QCOMPARE(s.Y[7] == 0 && s.Z[7] == 0 && s.Uy[7] == 0 && s.Uz[7] == 0, true);
    QCOMPARE(s.DisplayX[7] == s.X[7], true);
    QCOMPARE(s.X[8] == 0.5L && s.Ux[8] == 3, true);
    QVERIFY(WorkingCopyIsCurrent(s));
}

// Semi-implicit Euler from rest: the new velocity first, then the position from it.
void TestIntegration::pes1PairOneStep() {
    StructureState s = ShellStructure();
    s.A2 = 1;
    s.Dt = 0.01L;
    Place(s, 21, 0);
    Place(s, 22, 1);
    // The force has to be read before the step, which moves both particles.
    const Real f = ForceX(s, 21);
    IntegrationStep(s);

    QCOMPARE(s.Ux[21] == f * 0.01L, true);
    // Using the old velocity would leave the particle at 0. Using the new one gives -0.426 * 0.01
    // = -4.26e-3, then -4.26e-3 * 0.01 = -4.26e-5.
    QCOMPARE(s.X[21] == s.Ux[21] * 0.01L, true);
    VERIFY_ROUNDS_TO(s.Ux[21], -4.26e-3L);
    VERIFY_ROUNDS_TO(s.X[21], -4.26e-5L);
    QCOMPARE(s.Ux[22] == -s.Ux[21], true);
    QCOMPARE(s.X[22] == 1 - s.X[21], true);
    for (int k : {21, 22}) {
        QCOMPARE(s.Y[k] == 0 && s.Z[k] == 0 && s.Uy[k] == 0 && s.Uz[k] == 0, true);
        QCOMPARE(s.DisplayX[k] == s.X[k], true);
    }
    QVERIFY(WorkingCopyIsCurrent(s));
}

void TestIntegration::blockade_data() {
    QTest::addColumn<bool>("blockade");
    QTest::newRow("checked") << true;
    QTest::newRow("unchecked") << false;
}

// Blocked slots keep position and velocity (moving or not) but still push the others.
void TestIntegration::blockade() {
    QFETCH(bool, blockade);
    StructureState s = Cluster();
    s.Switches.blockade = blockade;
    const StructureState start = s;
    for (int step = 0; step < 5; ++step) IntegrationStep(s);

    for (int k : {16, 40, 60}) {
        // All six values must be unchanged to count as stayed, so with the blockade off a change
        // in one of them is enough.
        const bool stayed = s.X[k] == start.X[k] && s.Y[k] == start.Y[k] &&
                            s.Z[k] == start.Z[k] && s.Ux[k] == start.Ux[k] &&
                            s.Uy[k] == start.Uy[k] && s.Uz[k] == start.Uz[k];
        QVERIFY2(stayed == blockade, qPrintable(QString("slot %1").arg(k)));
    }
    for (int k : {3, 22, 45}) QVERIFY(s.X[k] != start.X[k]);
    QVERIFY(WorkingCopyIsCurrent(s));

    // Particle 3's first step is the same either way: the blocked ones still act on it.
    StructureState alone = start;
    // Clearing Present removes these particles as sources, which the blockade must not do. Slot 3
    // starts at rest, so its velocity after one step shows directly which forces reached it.
    alone.Present[16] = alone.Present[40] = alone.Present[60] = 0;
    StructureState one = start;
    IntegrationStep(one);
    IntegrationStep(alone);
    QVERIFY(one.Ux[3] != alone.Ux[3]);
}

// Releasing the blockade mid-run: the next step starts from the velocity held.
void TestIntegration::releasedParticlesKeepTheirVelocity() {
    StructureState s = Cluster();
    for (int step = 0; step < 3; ++step) IntegrationStep(s);
    s.Switches.blockade = false;
    // Position, velocity and force are captured before the free step, since the checks rebuild its
    // result from exactly these values.
    const Real x = s.X[16], ux = s.Ux[16], f = ForceX(s, 16);
    IntegrationStep(s);
    QCOMPARE(s.Ux[16] == ux + f * 0.01L, true);
    QCOMPARE(s.X[16] == x + s.Ux[16] * 0.01L, true);
}

using Setup = void (*)(StructureState&);
Q_DECLARE_METATYPE(Setup)

void TestIntegration::faultKeepsLastCompletedStep_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("message");
    // 45 sits on 60: the step fails only after 3, 22 and 40 have been advanced.
    QTest::newRow("coincident") << Setup([](StructureState& s) { Place(s, 45, s.X[60], s.Y[60], s.Z[60]); })
                                << "Floating point division by zero";
    // D2 belongs to the PES1 terms, where a negative range puts a negative number into a
    // logarithm.
    QTest::newRow("negative range") << Setup([](StructureState& s) { s.D2 = -1; })
                                    << "Invalid floating point operation";
    // 1e4900 still fits the extended range, and a force times it can fit too. Multiplying by the
    // step again for the position heads for 10^9800, past the limit of about 10^4932.
    QTest::newRow("huge dt") << Setup([](StructureState& s) { s.Dt = 1e4900L; })
                             << "Floating point overflow";
}

void TestIntegration::faultKeepsLastCompletedStep() {
    QFETCH(Setup, setup);
    QFETCH(QString, message);
    StructureState s = Cluster();
    s.Switches.blockade = false;
    IntegrationStep(s); // one completed step, so current differs from the file values
    setup(s);
    // The snapshot follows the setup because a setup may itself move a particle; taken earlier, it
    // would differ even if the failed step changed nothing.
    const StructureState before = s;
    try {
        IntegrationStep(s);
        QFAIL("the step did not fail");
    } catch (const ArithmeticFault& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    QVERIFY(SameCurrent(s, before));
    // Particles advanced before the fault must not linger in the working arrays either.
    QVERIFY(WorkingCopyIsCurrent(s));
}

QTEST_APPLESS_MAIN(TestIntegration)
#include "tst_integration.moc"
