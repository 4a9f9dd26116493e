/*
 * Checks the pair terms CommonTerm and RangeTerm first on their own, then through ForceX, ForceY
 * and ForceZ on structures of two or three particles. Each structure comes from a fixture, gets
 * its constants and switches, and is filled with Place before a force is read. Tabulated values
 * are compared after rounding, while symmetries, zeros and single-term results must match exactly.
 * The last tests cover absent slots and the arithmetic faults a force call must raise.
 */
#include <QtTest>

#include "model/errors.h"
#include "model/forces.h"
#include "model_fixtures.h"

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row,
// so the two names must stay in step.
class TestForces : public QObject {
    Q_OBJECT
private slots:
    void commonTerm_data();
    void commonTerm();
    void rangeTerm_data();
    void rangeTerm();
    void pes1Pair();
    void pePair_data();
    void pePair();
    void sourceGroupDecides_data();
    void sourceGroupDecides();
    void taonParity_data();
    void taonParity();
    void absentParticlesDoNothing();
    void faults_data();
    void faults();
};

void TestForces::commonTerm_data() {
    QTest::addColumn<Real>("r");
    QTest::addColumn<int>("scopeSign");
    QTest::addColumn<Real>("expected");
    // The sign matters only at short range: at 0.1 a gravon expects -0.260 and a taon 0.260, while
    // at 20 and 40 both kinds share one value.
    for (int sign : {-1, 1}) {
        const char* kind = sign < 0 ? "gravon" : "taon";
        QTest::addRow("%s 0.1", kind) << 0.1L << sign << 0.260L * sign;
        QTest::addRow("%s 0.12", kind) << 0.12L << sign << -78.2L * sign;
        QTest::addRow("%s 1", kind) << 1.0L << sign << 0.0L;
        QTest::addRow("%s 20", kind) << 20.0L << sign << -4.65e-2L;
        QTest::addRow("%s 40", kind) << 40.0L << sign << 7.11e-2L;
    }
}

void TestForces::commonTerm() {
    QFETCH(Real, r);
    QFETCH(int, scopeSign);
    QFETCH(Real, expected);
    VERIFY_ROUNDS_TO(CommonTerm(r, scopeSign), expected);
}

void TestForces::rangeTerm_data() {
    QTest::addColumn<Real>("r");
    QTest::addColumn<Real>("C");
    QTest::addColumn<Real>("expected");
    QTest::newRow("1, 1.2") << 1.0L << 1.2L << -0.426L;
    QTest::newRow("0.5, 0.671") << 0.5L << 0.671L << -1.47e-2L;
    QTest::newRow("0.25, 0.3") << 0.25L << 0.3L << -1.70L;
    QTest::newRow("0.3, 0.3") << 0.3L << 0.3L << 12.1L;
    // Far outside its shell the term underflows to exactly zero.
    QTest::newRow("1, 0.3") << 1.0L << 0.3L << 0.0L;
    QTest::newRow("1, 0.671") << 1.0L << 0.671L << 0.0L;
}

void TestForces::rangeTerm() {
    QFETCH(Real, r);
    QFETCH(Real, C);
    QFETCH(Real, expected);
    const Real p = RangeTerm(r, C);
    // A zero row demands a true zero, so a tiny remainder that would round away still fails.
    if (expected == 0)
        QVERIFY2(p == 0, qPrintable(QString::asprintf("%Lg", p)));
    else
        VERIFY_ROUNDS_TO(p, expected);
}

// Two PES1 particles one apart feel exactly the 1.2 shell, in either kind.
void TestForces::pes1Pair() {
    for (bool taons : {false, true}) {
        StructureState s = ShellStructure();
        s.Switches.Zivuzudu = taons;
        // A unit amplitude leaves the pair term unscaled, so the force can be compared with
        // RangeTerm directly.
        s.A2 = 1;
        Place(s, 21, 0);
        Place(s, 22, 1);
        const Real f21 = ForceX(s, 21);
        // Comparing the result of == with true allows no tolerance. The negative value pushes 21,
        // at the origin, away from 22 at x = 1.
        QCOMPARE(f21 == RangeTerm(1, 1.2L), true);
        VERIFY_ROUNDS_TO(f21, -0.426L);
        // Action and reaction must cancel to the last bit, not just to rounding.
        QCOMPARE(ForceX(s, 22) == -f21, true);
        for (int k : {21, 22}) {
            QCOMPARE(ForceY(s, k) == 0, true);
            QCOMPARE(ForceZ(s, k) == 0, true);
        }
    }
}

void TestForces::pePair_data() {
    QTest::addColumn<Real>("distance");
    QTest::addColumn<bool>("powerForm");
    QTest::addColumn<Real>("expected");
    // The exponential form gives B1 / r^2 * exp(-B1 / r), here 2.718 * 0.0660 = 0.179. Positive
    // means particle 1 is drawn towards particle 2.
    QTest::newRow("exponential, 1") << 1.0L << false << 0.179L;
    QTest::newRow("power, 1") << 1.0L << true << -2.718L; // exactly -B1
    QTest::newRow("exponential, 2") << 2.0L << false << 0.175L;
    // The power form gives -r^(B1 / r) * B1 * (1 - ln r) / r^2. At 2 that is -2.565 * 2.718 *
    // 0.307 / 4 = -0.535, a repulsion.
    QTest::newRow("power, 2") << 2.0L << true << -0.535L;
}

void TestForces::pePair() {
    QFETCH(Real, distance);
    QFETCH(bool, powerForm);
    QFETCH(Real, expected);
    StructureState s = ShellStructure();
    s.A1 = 1;
    s.B1 = 2.718L;
    s.Switches.power_pe = powerForm;
    Place(s, 1, 0);
    Place(s, 2, distance);
    const Real f1 = ForceX(s, 1);
    // At distance 1 the logarithm is 0 and the powers are 1, so no rounding enters and equality
    // can be exact.
    if (distance == 1 && powerForm)
        QCOMPARE(f1 == expected, true);
    else
        VERIFY_ROUNDS_TO(f1, expected);
    QCOMPARE(ForceX(s, 2) == -f1, true);
}

// The source's group chooses the interaction: particle 1 feels the PES1 of 21,
// particle 21 the PE of 1, and each switch silences only its own source.
void TestForces::sourceGroupDecides_data() {
    QTest::addColumn<bool>("peOut");
    QTest::addColumn<bool>("pes1Out");
    QTest::addColumn<bool>("pes2Out");
    QTest::newRow("all on") << false << false << false;
    QTest::newRow("PE out") << true << false << false;
    QTest::newRow("PES1 out") << false << true << false;
    // Neither particle belongs to the PES2 group, so this row must leave both forces as they are
    // with everything on.
    QTest::newRow("PES2 out") << false << false << true;
}

void TestForces::sourceGroupDecides() {
    QFETCH(bool, peOut);
    QFETCH(bool, pes1Out);
    QFETCH(bool, pes2Out);
    StructureState s = ShellStructure();
    s.A1 = 1;
    s.B1 = 2.718L;
    s.A2 = 1;
    Place(s, 1, 0);
    Place(s, 21, 1);
    s.Switches.pe_off = peOut;
    s.Switches.pes1_off = pes1Out;
    s.Switches.pes2_off = pes2Out;

    // These two forces are not a matched pair: with all switches on, 1 feels about -0.426 and 21
    // about -0.179, both towards negative x.
    const Real on1 = ForceX(s, 1), on21 = ForceX(s, 21);
    if (pes1Out) {
        QCOMPARE(on1 == 0, true);
    } else {
        QCOMPARE(on1 == RangeTerm(1, 1.2L), true);
    }
    if (peOut) {
        QCOMPARE(on21 == 0, true);
    } else {
        VERIFY_ROUNDS_TO(on21, -0.179L); // the exponential PE, pointing back at 1
    }
}

// Taons of equal parity interact with the opposite sign to taons of unequal
// parity; gravons all alike. 22 lies along x from 21, 23 along y.
void TestForces::taonParity_data() {
    QTest::addColumn<bool>("taons");
    QTest::addColumn<int>("relativeSign");
    // Slots 21 and 22 differ by one and have unequal parity; 21 and 23 differ by two and have
    // equal parity. For taons the y force is therefore +0.426 against an x force of -0.426.
    QTest::newRow("taons") << true << -1;
    QTest::newRow("gravons") << false << 1;
}

void TestForces::taonParity() {
    QFETCH(bool, taons);
    QFETCH(int, relativeSign);
    StructureState s = ShellStructure();
    s.Switches.Zivuzudu = taons;
    s.A2 = 1;
    Place(s, 21, 0);
    Place(s, 22, 1, 0);
    Place(s, 23, 0, 1);
    // 23 has no x offset from 21 and 22 has no y offset, so each component isolates one source and
    // a single structure serves both readings.
    const Real from22 = ForceX(s, 21);
    const Real from23 = ForceY(s, 21);
    VERIFY_ROUNDS_TO(from22, -0.426L);
    QCOMPARE(from23 == relativeSign * from22, true);
}

// Absent slots are skipped whatever they hold, even a position that would
// make the pair fail, and a particle alone feels nothing.
void TestForces::absentParticlesDoNothing() {
    StructureState s;
    UsualConstants(s);
    Place(s, 30, 0.25L, -0.5L, 2);
    for (int i = 1; i <= MaxSlots; ++i) {
        if (i == 30) continue;
        // The coordinates are written directly instead of through Place, which leaves these slots
        // absent.
        s.X[i] = 0.25L; // coincident with 30, yet absent
        s.Y[i] = -0.5L;
        s.Z[i] = 2;
    }
    QCOMPARE(ForceX(s, 30) == 0, true);
    QCOMPARE(ForceY(s, 30) == 0, true);
    QCOMPARE(ForceZ(s, 30) == 0, true);
}

using Setup = void (*)(StructureState&);
// The metatype lets a function pointer travel as a test data column. The rows wrap each lambda in
// Setup because the streamed type must match the column's type.
Q_DECLARE_METATYPE(Setup)

void TestForces::faults_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("message");
    const QString div0 = "Floating point division by zero";
    const QString invalid = "Invalid floating point operation";
    const QString overflow = "Floating point overflow";

    QTest::newRow("coincident particles") << Setup([](StructureState& s) {
        Place(s, 2, 1, 1, 1);
    }) << div0;
    // The distance fails in the first logarithm, before any range constant is used.
    QTest::newRow("coincident, negative range") << Setup([](StructureState& s) {
        Place(s, 2, 1, 1, 1);
        s.C2 = -1;
    }) << div0;
    // Every radial term is evaluated, so an unused constant still fails.
    QTest::newRow("zero range, PES1 out") << Setup([](StructureState& s) {
        s.B2 = 0;
        s.Switches.pes1_off = true;
    }) << div0;
    // Particles 1 and 2 both have PE sources, yet a PES2 constant of zero must still stop the
    // calculation.
    QTest::newRow("zero range, PES2") << Setup([](StructureState& s) { s.D3 = 0; }) << div0;
    // The range term takes the logarithm of a ratio proportional to r / C, and a negative C makes
    // that argument negative.
    QTest::newRow("negative range") << Setup([](StructureState& s) { s.C3 = -0.5L; }) << invalid;
    // In the exponential form the exponent is 1000 / 0.05 = 20000, and e^20000 is near 10^8686,
    // beyond the extended-precision limit of about 10^4932. At the starting separation of 0.5 it
    // would be e^2000, which fits, hence the closer placement.
    QTest::newRow("negative B1, near") << Setup([](StructureState& s) {
        s.B1 = -1000;
        Place(s, 2, 1.05L, 1, 1);
    }) << overflow;
}

void TestForces::faults() {
    QFETCH(Setup, setup);
    QFETCH(QString, message);
    using ForceFn = Real (*)(const StructureState&, int);
    // The particles are separated along x at most, so y and z would come out as zero; they must
    // fault all the same.
    for (ForceFn force : {ForceFn(ForceX), ForceFn(ForceY), ForceFn(ForceZ)}) {
        StructureState s;
        UsualConstants(s);
        Place(s, 1, 1, 1, 1);
        Place(s, 2, 1.5L, 1, 1);
        // The setup runs last so that it can override both the usual constants and the position of
        // particle 2.
        setup(s);
        try {
            const Real f = force(s, 1);
            QFAIL(qPrintable(QString::asprintf("no fault, force %Lg", f)));
        } catch (const ArithmeticFault& e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }
}

QTEST_APPLESS_MAIN(TestForces)
#include "tst_forces.moc"
