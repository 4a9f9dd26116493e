#include <QtTest>

#include <cmath>
#include <cstring>
#include <set>

#include "model/errors.h"
#include "model/fast_step.h"
#include "model/integration.h"
#include "model_fixtures.h"

// Every group with constants of its own, and particles on both sides of both
// group boundaries, so that a constant taken from the wrong interaction, a
// boundary off by one slot or a wrong Blockade list changes the result. The
// expected forces are worked out here from the closed forms of the pair terms
// (each term is the derivative of a potential), written with the standard
// library's pow, exp and log: a different route from the engines' sequence of
// checked operations, so they agree to rounding only.

namespace {

struct Constants {
    Real A1 = 1.7L, B1 = 0.8L;                                 // PE
    Real A2 = 0.6L, B2 = 0.95L, C2 = 1.05L, D2 = 1.15L;        // PES1
    Real A3 = 1.9L, B3 = 1.0L, C3 = 1.1L, D3 = 1.25L;          // PES2
};

// Slots either side of both boundaries, about one unit apart, where every
// range constant above has its shell.
struct Particle {
    int slot;
    Real x, y, z;
};
const Particle Particles[] = {
    {20, 0, 0, 0},
    {21, 1.02L, 0.01L, -0.03L},
    {40, 0.49L, 0.88L, 0.02L},
    {41, 0.52L, 0.3L, 0.83L},
};

int GroupBySlot(int slot) { return slot <= 20 ? 1 : slot <= 40 ? 2 : 3; }

// d/dr of h(r) = w^((2.5 - w^20) * 10 / w), w = 1.029 r / C, written as
// h * dg/dw * dw/dr with g = ln h; the range term is its negative.
long double RangeByDerivative(long double r, long double C) {
    const long double k = 1.029L / C, w = k * r, L = std::log(w), w20 = std::pow(w, 20.0L);
    const long double h = std::exp(L * (2.5L - w20) * 10.0L / w);
    const long double dgdw = 10.0L / (w * w) * ((2.5L - w20) * (1.0L - L) - 20.0L * L * w20);
    return -(h * dgdw * k);
}

// d/dr of s * u^(-u^19) - 1.25E-12 * v^(75 / v), u = 9.45 r, v = 0.09 r.
long double CommonByDerivative(long double r, int s) {
    const long double u = 9.45L * r, v = 0.09L * r;
    const long double first =
        -s * 9.45L * std::pow(u, 18.0L) * (19.0L * std::log(u) + 1.0L) *
        std::exp(-std::pow(u, 19.0L) * std::log(u));
    const long double second =
        1.25e-12L * 0.09L * 75.0L * (1.0L - std::log(v)) / (v * v) * std::exp(75.0L / v * std::log(v));
    return first - second;
}

struct Switches {
    bool taons, power, peOff, pes1Off, pes2Off, blockade;
};

// Force component c (0, 1, 2) on slot k, and the sum of the magnitudes of
// its contributions (the scale of the rounding differences).
void ExpectedForce(const Constants& K, const Switches& sw, int k, long double force[3],
                   long double& scale) {
    const Particle* pk = nullptr;
    for (const Particle& p : Particles)
        if (p.slot == k) pk = &p;
    const int s = sw.taons ? 1 : -1;
    force[0] = force[1] = force[2] = 0;
    scale = 0;
    for (const Particle& pi : Particles) {
        if (pi.slot == k) continue;
        const long double d[3] = {pk->x - pi.x, pk->y - pi.y, pk->z - pi.z};
        const long double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Taons: equal parity attracts like gravons' every pair, unequal repels.
        const int q = sw.taons ? ((k - pi.slot) % 2 == 0 ? 1 : -1) : -1;
        long double radial = 0; // the pair term divided by q * d / r
        switch (GroupBySlot(pi.slot)) {
        case 1:
            if (sw.peOff) break;
            if (sw.power) // minus d/dr of A1 r^(B1 / r)
                radial = -K.A1 * std::pow(r, K.B1 / r) * K.B1 * (1.0L - std::log(r)) / (r * r);
            else // d/dr of A1 exp(-B1 / r)
                radial = K.A1 * K.B1 / (r * r) * std::exp(-K.B1 / r);
            break;
        case 2:
            if (sw.pes1Off) break;
            radial = K.A2 * (CommonByDerivative(r, s) + RangeByDerivative(r, K.B2) +
                             RangeByDerivative(r, K.C2) + RangeByDerivative(r, K.D2));
            break;
        default:
            if (sw.pes2Off) break;
            radial = K.A3 * (CommonByDerivative(r, s) + RangeByDerivative(r, K.B3) +
                             RangeByDerivative(r, K.C3) + RangeByDerivative(r, K.D3));
            break;
        }
        for (int c = 0; c < 3; ++c) {
            const long double term = q * d[c] / r * radial;
            force[c] += term;
            scale += std::fabs(term);
        }
    }
}

StructureState Build(const Constants& K, const Switches& sw) {
    StructureState s;
    s.A1 = K.A1, s.B1 = K.B1;
    s.A2 = K.A2, s.B2 = K.B2, s.C2 = K.C2, s.D2 = K.D2;
    s.A3 = K.A3, s.B3 = K.B3, s.C3 = K.C3, s.D3 = K.D3;
    s.Dt = 0.01L;
    s.Switches.Zivuzudu = sw.taons;
    s.Switches.power_pe = sw.power;
    s.Switches.pe_off = sw.peOff;
    s.Switches.pes1_off = sw.pes1Off;
    s.Switches.pes2_off = sw.pes2Off;
    s.Switches.blockade = sw.blockade;
    for (const Particle& p : Particles)
        Place(s, p.slot, p.x, p.y, p.z);
    return s;
}

bool Held(int slot) {
    static const std::set<int> list = {16, 17, 18, 19, 20, 40, 60};
    return list.count(slot) != 0;
}

} // namespace

Q_DECLARE_METATYPE(Switches)

class TestGroupTable : public QObject {
    Q_OBJECT
private slots:
    void expectedForcesAreSound();
    void oneStep_data();
    void oneStep();
    void blockadeList_data();
    void blockadeList();
};

// The hand-written terms reproduce the reference values of the pair terms,
// so the table below rests on checked ground.
void TestGroupTable::expectedForcesAreSound() {
    VERIFY_ROUNDS_TO(CommonByDerivative(0.1L, -1), -0.260L);
    VERIFY_ROUNDS_TO(CommonByDerivative(0.12L, 1), -78.2L);
    VERIFY_ROUNDS_TO(CommonByDerivative(20, 1), -4.65e-2L);
    VERIFY_ROUNDS_TO(CommonByDerivative(40, -1), 7.11e-2L);
    VERIFY_ROUNDS_TO(RangeByDerivative(1, 1.2L), -0.426L);
    VERIFY_ROUNDS_TO(RangeByDerivative(0.5L, 0.671L), -1.47e-2L);
    VERIFY_ROUNDS_TO(RangeByDerivative(0.25L, 0.3L), -1.70L);
    VERIFY_ROUNDS_TO(RangeByDerivative(0.3L, 0.3L), 12.1L);
    // Every group's constants matter at these distances: no term is negligible.
    const Constants K;
    for (Real C : {K.B2, K.C2, K.D2, K.B3, K.C3, K.D3})
        QVERIFY2(std::fabs(RangeByDerivative(1.0L, C)) > 1e-3L, qPrintable(QString::number(double(C))));
}

void TestGroupTable::oneStep_data() {
    QTest::addColumn<Switches>("switches");
    //                                 taons  power  PE off PES1 off PES2 off blockade
    QTest::newRow("gravons") << Switches{false, false, false, false, false, false};
    QTest::newRow("taons") << Switches{true, false, false, false, false, false};
    QTest::newRow("taons, power form") << Switches{true, true, false, false, false, false};
    QTest::newRow("gravons, power form") << Switches{false, true, false, false, false, false};
    QTest::newRow("PE out") << Switches{true, false, true, false, false, false};
    QTest::newRow("PES1 out") << Switches{false, false, false, true, false, false};
    QTest::newRow("PES2 out") << Switches{true, true, false, false, true, false};
    QTest::newRow("blockade") << Switches{true, false, false, false, false, true};
    QTest::newRow("blockade, power form") << Switches{false, true, false, false, false, true};
}

// One step from rest: the velocity change is F dt and the position change
// (F dt) dt, for each engine.
void TestGroupTable::oneStep() {
    QFETCH(Switches, switches);
    const Constants K;
    const StructureState start = Build(K, switches);
    const struct {
        const char* name;
        void (*step)(StructureState&);
    } engines[] = {{"reference", IntegrationStep},
                   {"fast", FastIntegrationStep},
                   {"fast on one thread", FastIntegrationStepOnOneThread}};
    for (const auto& engine : engines) {
        StructureState s = start;
        engine.step(s);
        for (const Particle& p : Particles) {
            const int k = p.slot;
            const SlotArray<Real>* u[3] = {&s.Ux, &s.Uy, &s.Uz};
            const SlotArray<Real>* x[3] = {&s.X, &s.Y, &s.Z};
            const Real x0[3] = {p.x, p.y, p.z};
            long double f[3], scale;
            ExpectedForce(K, switches, k, f, scale);
            QVERIFY(scale > 1e-3L); // every particle feels a real force
            for (int c = 0; c < 3; ++c) {
                const QString where = QString::asprintf("%s: slot %d component %d: %.18Lg vs %.18Lg",
                                                        engine.name, k, c, (*u[c])[k], f[c] * 0.01L);
                if (switches.blockade && Held(k)) {
                    QVERIFY2((*u[c])[k] == 0 && (*x[c])[k] == x0[c], qPrintable(where));
                    continue;
                }
                const long double tolerance = 1e-12L * scale * 0.01L;
                QVERIFY2(std::fabs((*u[c])[k] - f[c] * 0.01L) <= tolerance, qPrintable(where));
                QVERIFY2(std::fabs((*x[c])[k] - x0[c] - f[c] * 0.0001L) <= tolerance * 0.01L + 1e-18L,
                         qPrintable(where));
            }
        }
    }
}

// All 60 slots present on a wide lattice, each with a velocity of its own:
// with Blockade exactly 16..20, 40 and 60 keep position and velocity, and
// without it every slot moves.
void TestGroupTable::blockadeList_data() {
    QTest::addColumn<bool>("blockade");
    QTest::addColumn<bool>("fast");
    QTest::newRow("reference, blockade") << true << false;
    QTest::newRow("fast, blockade") << true << true;
    QTest::newRow("reference, free") << false << false;
    QTest::newRow("fast, free") << false << true;
}

void TestGroupTable::blockadeList() {
    QFETCH(bool, blockade);
    QFETCH(bool, fast);
    const Constants K;
    StructureState s = Build(K, {false, false, false, false, false, blockade});
    for (int k = 1; k <= MaxSlots; ++k) {
        const int i = k - 1;
        Place(s, k, 4.0L * (i % 4), 4.0L * (i / 4 % 4), 4.0L * (i / 16));
        Launch(s, k, 0.5L + k, -0.25L * k, 1);
    }
    const StructureState start = s;
    fast ? FastIntegrationStep(s) : IntegrationStep(s);
    for (int k = 1; k <= MaxSlots; ++k) {
        const bool still = s.X[k] == start.X[k] && s.Y[k] == start.Y[k] && s.Z[k] == start.Z[k] &&
                           s.Ux[k] == start.Ux[k] && s.NewX[k] == start.X[k] &&
                           s.DisplayX[k] == start.X[k];
        QVERIFY2(still == (blockade && Held(k)), qPrintable(QString("slot %1").arg(k)));
    }
}

QTEST_APPLESS_MAIN(TestGroupTable)
#include "tst_group_table.moc"
