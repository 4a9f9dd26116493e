#include <QtTest>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "model/errors.h"
#include "model/fast_step.h"
#include "model/fast_terms.h"
#include "model/forces.h"
#include "model/integration.h"
#include "model/state_images.h"
#include "fixtures/step.h"
#include "model_fixtures.h"

namespace {

// The first per-particle real whose 10-byte image differs, or an empty text
// when the two states agree.
QString FirstDifference(const StructureState& a, const StructureState& b) {
    return QString::fromStdString(FirstImageDifference(a, b));
}

bool FiniteInputs(const StructureState& s) {
    const Real constants[] = {s.A1, s.B1, s.A2, s.B2, s.C2, s.D2, s.A3, s.B3, s.C3, s.D3};
    for (Real c : constants)
        if (!std::isfinite(c)) return false;
    for (int k = 1; k <= MaxSlots; ++k)
        if (s.IsPresent(k) &&
            !(std::isfinite(s.X[k]) && std::isfinite(s.Y[k]) && std::isfinite(s.Z[k])))
            return false;
    return true;
}

struct RunTally {
    int steps = 0, fastSteps = 0, faults = 0;
};

// The reference run from a state: the state after each step and the step's
// fault (empty when it completed), up to the first fault.
struct ReferenceStep {
    StructureState after;
    QString fault;
};
using ReferenceRun = std::vector<ReferenceStep>;

ReferenceRun RunReference(StructureState s, int steps) {
    ReferenceRun run;
    for (int n = 0; n < steps; ++n) {
        const QString fault = RunStep(IntegrationStep, s);
        run.push_back({s, fault});
        if (!fault.isEmpty()) break;
    }
    return run;
}

// Runs the fast step from `start` beside the reference run and checks, step
// by step, the same fault (if any) and the same state to the bit. Unless
// mayDecline, the fast path alone must decline a structure with finite values
// only when the reference faults; it must leave the state untouched when it
// declines.
void CompareWithReference(const StructureState& start, const ReferenceRun& reference,
                          RunTally& tally, bool mayDecline = false) {
    StructureState fast = start;
    for (int n = 0; n < int(reference.size()); ++n) {
        const StructureState& ref = reference[n].after;
        const QString& refFault = reference[n].fault;
        const StructureState before = fast;

        StructureState alone = before;
        const bool took = TryFastIntegrationStep(alone);
        if (took) {
            QVERIFY2(refFault.isEmpty(),
                     qPrintable(QString("step %1: reference failed with %2").arg(n).arg(refFault)));
            const QString diff = FirstDifference(alone, ref);
            QVERIFY2(diff.isEmpty(), qPrintable(QString("step %1: %2").arg(n).arg(diff)));
            ++tally.fastSteps;
        } else {
            QVERIFY2(FirstDifference(alone, before).isEmpty(), "a declined step changed the state");
            if (FiniteInputs(before) && !mayDecline)
                QVERIFY2(!refFault.isEmpty(),
                         qPrintable(QString("step %1 declined without a fault").arg(n)));
        }

        const QString fastFault = RunStep(FastIntegrationStep, fast);
        QCOMPARE(fastFault, refFault);
        const QString diff = FirstDifference(fast, ref);
        QVERIFY2(diff.isEmpty(), qPrintable(QString("step %1: %2").arg(n).arg(diff)));
        ++tally.steps;
        if (!refFault.isEmpty()) ++tally.faults;
    }
}

void CompareRuns(const StructureState& start, int steps, RunTally& tally, bool mayDecline = false) {
    CompareWithReference(start, RunReference(start, steps), tally, mayDecline);
}

// Random structures that reach every corner of the arithmetic: pairs on and
// near every shell and at the edges of CommonTerm, near-coincident and
// coincident particles, huge and tiny constants, zero and negative range
// constants, NaN and infinite coordinates, garbage in absent slots.
class Generator {
public:
    // A hostile generator adds the rare values that make steps fault or leave
    // them to the reference; a tame one keeps to finite, usual values.
    Generator(unsigned seed, bool hostile) : rng(seed), hostile(hostile) {}

    StructureState Make(int switches) {
        StructureState s;
        s.Switches.Zivuzudu = switches & 1;
        s.Switches.pe_off = switches & 2;
        s.Switches.pes1_off = switches & 4;
        s.Switches.pes2_off = switches & 8;
        s.Switches.power_pe = switches & 16;
        s.Switches.blockade = switches & 32;

        for (int k = 1; k <= MaxSlots; ++k)
            Scribble(s, k);
        s.A1 = Strength();
        s.B1 = Rare(0.1) ? Pick({-2.0L, -0.5L, 0.0L, 1e-4000L, 1e4000L}) : Uniform(0.5L, 4);
        s.A2 = Strength();
        s.A3 = Strength();
        Real* ranges[] = {&s.B2, &s.C2, &s.D2, &s.B3, &s.C3, &s.D3};
        const Real usual[] = {0.3L, 0.671L, 1.2L};
        for (int j = 0; j < 6; ++j)
            *ranges[j] = Rare(0.03) ? Pick({0.0L, -0.3L, 1e3000L, 1e-3000L, 1e-30L, 1e30L})
                                    : usual[j % 3] * (1 + Uniform(-0.2L, 0.2L));
        s.Dt = Rare(0.1) ? Pick({0.0L, -0.01L, 1e-4000L, 1e4000L, 1.5L}) : Uniform(0.001L, 0.02L);

        const int count = 2 + Below(6);
        for (int n = 0; n < count; ++n) {
            int slot;
            do
                slot = Chance(0.3) ? Pick({1, 16, 19, 20, 21, 40, 41, 60}) : 1 + Below(MaxSlots);
            while (s.IsPresent(slot));
            s.Present[slot] = static_cast<std::uint8_t>(Chance(0.2) ? 0x7f : 1);
            PlaceNear(s, slot, ranges);
            Launch(s, slot, Uniform(-0.5L, 0.5L), Uniform(-0.5L, 0.5L), Uniform(-0.5L, 0.5L));
            if (Chance(0.1)) s.NewUx[slot] += 0.25L; // a working copy that drifted
        }
        return s;
    }

private:
    void PlaceNear(StructureState& s, int slot, Real* const ranges[]) {
        Real p[3] = {Uniform(-1.5L, 1.5L), Uniform(-1.5L, 1.5L), Uniform(-1.5L, 1.5L)};
        const int other = AnyPresent(s, slot);
        if (other && Chance(0.7)) {
            const Real anchor[3] = {s.X[other], s.Y[other], s.Z[other]};
            Real r;
            switch (Below(6)) {
            case 0:
                r = *ranges[Below(6)] / 1.029L *
                    (1 + Pick({-0.05L, -1e-3L, 0.0L, 1e-3L, 0.05L, 0.3L}));
                break;
            case 1: r = Pick({0.15L, 0.17L, 0.2L, 0.28L, 0.5L, 1.0L, 10.0L, 30.0L, 1e5L}); break;
            case 2:
                r = hostile ? Pick({0.0L, 1e-5L, 1e-10L}) : Pick({1e-5L, 1e-10L});
                break; // (near-)coincident
            default: r = Uniform(0.05L, 2); break;
            }
            const Real dir[3] = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
            const Real len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            for (int c = 0; c < 3; ++c)
                p[c] = anchor[c] + r * dir[c] / len;
            if (Rare(0.05)) { // a few units in the last place apart, or tinier still near 0
                for (int c = 0; c < 3; ++c)
                    p[c] = anchor[c];
                const int c = Below(3);
                p[c] = p[c] == 0 ? Pick({1e-2000L, 1e-4940L}) : std::nextafter(p[c], Real(7));
            }
        }
        if (Rare(0.03))
            p[Below(3)] = Pick({std::numeric_limits<Real>::quiet_NaN(),
                                -std::numeric_limits<Real>::quiet_NaN(),
                                std::numeric_limits<Real>::infinity(),
                                -std::numeric_limits<Real>::infinity(), 1e2500L, -1e2500L});
        Place(s, slot, p[0], p[1], p[2]);
    }

    // Values an absent slot may hold; none of them may leak into a result.
    void Scribble(StructureState& s, int k) {
        const Real junk =
            Pick({std::numeric_limits<Real>::quiet_NaN(), 0.0L, -0.0L, 1e4000L, 0.5L});
        for (const ParticleArray& f : ParticleArrays)
            (s.*f.field)[k] = junk;
    }

    Real Strength() {
        return Rare(0.1) ? Pick({0.0L, -0.0L, 1e-4000L, 1e4000L, -1e300L}) : Uniform(-2, 2);
    }

    int AnyPresent(const StructureState& s, int except) {
        for (int tries = 0; tries < 200; ++tries) {
            const int k = 1 + Below(MaxSlots);
            if (k != except && s.IsPresent(k)) return k;
        }
        return 0;
    }

    template <typename T> T Pick(std::initializer_list<T> values) {
        return values.begin()[Below(static_cast<int>(values.size()))];
    }
    int Below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    bool Rare(double p) { return hostile && Chance(p); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
    Real Uniform(Real lo, Real hi) {
        return lo + (hi - lo) * static_cast<Real>(rng() >> 11) / static_cast<Real>(1ull << 53);
    }

    std::mt19937 rng;
    bool hostile;
};

// 60 (or fewer) present particles over a cube of side 3, enough pairs to
// spread the step over the helper threads.
StructureState Crowd(int every, unsigned seed) {
    StructureState s = ::Crowd({.occupied = EverySlot(every), .seed = seed, .half = 1.5, .movingX = false});
    s.A3 = -0.5L;
    s.Dt = 0.001L;
    return s;
}

} // namespace

Q_DECLARE_METATYPE(StructureState)

class TestFastStep : public QObject {
    Q_OBJECT
private slots:
    void skippedExponentialsAreZero();
    void matchesReferenceOnRandomStructures_data();
    void matchesReferenceOnRandomStructures();
    void edgeStructures_data();
    void edgeStructures();
    void otherRoundingLeftToReference_data();
    void otherRoundingLeftToReference();
    void zeroTermsLeftOut_data();
    void zeroTermsLeftOut();
    void matchesReferenceOnCrowds_data();
    void matchesReferenceOnCrowds();
    void sameBitsOnEveryThreadCount_data();
    void sameBitsOnEveryThreadCount();
};

// The fast step leaves out expl() below ExpUnderflowBound: it must be +0
// there, not merely tiny, or the bits would differ.
void TestFastStep::skippedExponentialsAreZero() {
    for (Real x = ExpUnderflowBound; x > ExpUnderflowBound - 200; x -= 0.01L) {
        const Real e = std::exp(x);
        QVERIFY2(e == 0 && !std::signbit(e),
                 qPrintable(QString::asprintf("expl(%Lg) = %La", x, e)));
    }
    QVERIFY(std::exp(-std::numeric_limits<Real>::max()) == 0);
    QVERIFY(std::exp(-11300.0L) > 0); // the bound is not needlessly far out
}

void TestFastStep::matchesReferenceOnRandomStructures_data() {
    QTest::addColumn<int>("switches");
    // Every combination of particle kind, the four check boxes and Blockade.
    for (int sw = 0; sw < 64; ++sw)
        QTest::addRow("switches %02d", sw) << sw;
}

void TestFastStep::matchesReferenceOnRandomStructures() {
    QFETCH(int, switches);
    RunTally tally;
    for (unsigned seed = 0; seed < 4; ++seed) {
        Generator gen(static_cast<unsigned>(switches) * 7919u + seed, seed > 0);
        CompareRuns(gen.Make(switches), 50, tally);
        if (QTest::currentTestFailed()) {
            qWarning("seed %u", seed);
            return;
        }
    }
    // The differential check means little unless the fast path ran.
    qInfo("%d steps, %d by the fast path alone, %d faults", tally.steps, tally.fastSteps,
          tally.faults);
    QVERIFY(tally.fastSteps > 0);
}

void TestFastStep::edgeStructures_data() {
    QTest::addColumn<StructureState>("start");
    QTest::addColumn<QString>("fault"); // of the first step, or empty
    const QString divZero = "Floating point division by zero",
                  invalid = "Invalid floating point operation",
                  overflow = "Floating point overflow";
    StructureState s;
    UsualConstants(s);

    StructureState lone = s; // no pair is evaluated, so no constant is either
    lone.B2 = 0;
    Place(lone, 5, 0.5L);
    Launch(lone, 5, 1, -1, 0.5L);
    QTest::addRow("lone particle, zero range constant") << lone << QString();

    StructureState blocked = s; // both held: no pair is evaluated
    blocked.C3 = -1;
    Place(blocked, 16, 0);
    Place(blocked, 17, 0.5L);
    QTest::addRow("held pair, negative range constant") << blocked << QString();

    StructureState nearHeld = blocked;
    Place(nearHeld, 15, 1);
    QTest::addRow("moving beside held, negative range constant") << nearHeld << invalid;

    StructureState off = s; // switched off, yet still evaluated
    off.Switches.pes1_off = off.Switches.pes2_off = true;
    off.B2 = 0;
    Place(off, 21, 0);
    Place(off, 22, 1);
    QTest::addRow("PES1 and PES2 off, zero range constant") << off << divZero;

    StructureState peOnly = s; // only PE acts, yet every radial term is evaluated
    peOnly.D3 = 1e-3000L;
    Place(peOnly, 2, 0);
    Place(peOnly, 7, 1);
    QTest::addRow("PE pair, tiny range constant") << peOnly << overflow;

    StructureState same = s;
    Place(same, 3, 0.25L, 0.5L, 1);
    Place(same, 44, 0.25L, 0.5L, 1);
    QTest::addRow("coincident") << same << divZero;

    StructureState steep = s;
    steep.B1 = -1000;
    Place(steep, 1, 0);
    Place(steep, 22, 0.05L);
    QTest::addRow("negative B1, exp overflows") << steep << overflow;

    StructureState hugeDt = s;
    hugeDt.Dt = 1e4000L;
    Place(hugeDt, 1, 0);
    Place(hugeDt, 22, 1);
    Launch(hugeDt, 22, 1e1000L);
    QTest::addRow("huge Dt overflows the update") << hugeDt << overflow;
}

// Structures at the edge of what is evaluated: the fast step must fault
// exactly where the reference does, and decline nothing else.
void TestFastStep::edgeStructures() {
    QFETCH(StructureState, start);
    QFETCH(QString, fault);
    StructureState ref = start;
    QCOMPARE(RunStep(IntegrationStep, ref), fault);
    RunTally tally;
    CompareRuns(start, 3, tally);
    QCOMPARE(tally.fastSteps, fault.isEmpty() ? 3 : 0);
}

void TestFastStep::otherRoundingLeftToReference_data() {
    QTest::addColumn<int>("rounding");
    QTest::addColumn<int>("precision"); // x87 precision control bits
    QTest::addRow("upward") << FE_UPWARD << 0x300;
    QTest::addRow("toward zero") << FE_TOWARDZERO << 0x300;
    QTest::addRow("double precision") << FE_TONEAREST << 0x200;
}

// The fast step's shortcuts hold for round-to-nearest extended arithmetic
// only; under any other setting it leaves the step to the reference.
void TestFastStep::otherRoundingLeftToReference() {
    QFETCH(int, rounding);
    QFETCH(int, precision);
    unsigned short saved = 0;
    asm volatile("fnstcw %0" : "=m"(saved));
    const unsigned short control = static_cast<unsigned short>((saved & ~0x300) | precision);
    asm volatile("fldcw %0" : : "m"(control));
    std::fesetround(rounding);
    RunTally tally;
    CompareRuns(Crowd(1, 7), 1, tally, true);
    std::fesetround(FE_TONEAREST);
    asm volatile("fldcw %0" : : "m"(saved));
    QCOMPARE(tally.steps, 1);
    QCOMPARE(tally.fastSteps, 0);
}

void TestFastStep::zeroTermsLeftOut_data() {
    QTest::addColumn<bool>("taons");
    QTest::addColumn<Real>("rest"); // +0 or -0
    for (const bool taons : {false, true})
        for (const Real rest : {0.0L, -0.0L})
            QTest::addRow("%s, rest %s", taons ? "taons" : "gravons",
                          std::signbit(rest) ? "-0" : "+0")
                << taons << rest;
}

// Two PES1 particles at a distance where CommonTerm and every range term are
// zeros (of either sign, by particle kind), most of them left out by the fast
// step: the force is a zero, added to velocities that are zeros of either sign.
void TestFastStep::zeroTermsLeftOut() {
    const Real r = 0.2L;
    QFETCH(bool, taons);
    QFETCH(Real, rest);
    StructureState s = ShellStructure();
    s.B2 = 0.05L;
    s.C2 = 0.1L;
    s.D2 = 0.12L;
    s.A2 = 1;
    s.Dt = 0.01L;
    s.Switches.Zivuzudu = taons;
    Place(s, 21, 0, 0, 0);
    Place(s, 22, r, 0, 0);
    Launch(s, 21, rest, rest, rest);
    Launch(s, 22, rest, rest, rest);
    const Real f = ForceX(s, 21);
    QVERIFY2(f == 0, qPrintable(QString::asprintf("force %Lg is not a zero", f)));
    RunTally tally;
    CompareRuns(s, 3, tally);
    QCOMPARE(tally.fastSteps, 3);
}

void TestFastStep::matchesReferenceOnCrowds_data() {
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("switches");
    QTest::addColumn<int>("coincident"); // slot put on top of slot 1, or 0
    QTest::addRow("60 particles") << 1 << 32 << 0;
    QTest::addRow("60 taons, power form, no blockade") << 1 << (1 | 16) << 0;
    QTest::addRow("20 particles") << 3 << 32 << 0;
    QTest::addRow("60 particles, two coincident") << 1 << 32 << 59;
}

// Enough pairs for the helper threads, faults thrown on them included.
void TestFastStep::matchesReferenceOnCrowds() {
    QFETCH(int, every);
    QFETCH(int, switches);
    QFETCH(int, coincident);
    StructureState s = Crowd(every, 42);
    s.Switches.Zivuzudu = switches & 1;
    s.Switches.power_pe = switches & 16;
    s.Switches.blockade = switches & 32;
    if (coincident) Place(s, coincident, s.X[1], s.Y[1], s.Z[1]);
    RunTally tally;
    CompareRuns(s, 2, tally);
    QCOMPARE(tally.faults, coincident ? 1 : 0);
    QCOMPARE(tally.fastSteps, coincident ? 0 : 2);
}

void TestFastStep::sameBitsOnEveryThreadCount_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("coincident"); // slot put on top of slot 1 after some steps, or 0
    for (const int threads : {1, 2, 3, 4, 8}) {
        QTest::addRow("%d threads, 60 particles", threads) << threads << 1 << 0;
        QTest::addRow("%d threads, 20 particles", threads) << threads << 3 << 0;
        QTest::addRow("%d threads, 60 particles, two coincident", threads) << threads << 1 << 37;
    }
}

// The limit on threads (more threads than this machine has cores included)
// changes how the pairs are shared out, never a result or a fault.
void TestFastStep::sameBitsOnEveryThreadCount() {
    QFETCH(int, threads);
    QFETCH(int, every);
    QFETCH(int, coincident);
    const int before = FastStepThreads();
    SetFastStepThreads(threads);
    QCOMPARE(FastStepThreads(), threads);
    StructureState s = Crowd(every, 99);
    s.Switches.Zivuzudu = true;
    s.Switches.blockade = false;
    for (int k = 1; k <= MaxSlots; k += every)
        Launch(s, k, 0.01L * (k % 5), -0.02L * (k % 3), 0.015L);
    if (coincident) Place(s, coincident, s.X[1], s.Y[1], s.Z[1]);
    // The literal step knows no threads: each crowd's run of it is made once
    // for all thread counts, the first steps kept to compare step by step.
    // The long run costs seconds: the literal step of 60 particles takes
    // tens of milliseconds.
    constexpr int LongRun = 100;
    struct LiteralRun {
        StructureState start;
        ReferenceRun first;  // the first four steps
        StructureState end;  // after LongRun steps, unless a step faulted
    };
    static std::map<std::pair<int, int>, LiteralRun> literalRuns; // every, coincident -> run
    auto known = literalRuns.find({every, coincident});
    if (known == literalRuns.end()) {
        LiteralRun run{s, RunReference(s, 4), {}};
        if (!coincident) {
            run.end = run.first.back().after;
            for (int n = 4; n < LongRun; ++n)
                IntegrationStep(run.end);
        }
        known = literalRuns.emplace(std::pair(every, coincident), run).first;
    }
    const LiteralRun& literal = known->second;
    QVERIFY(FirstDifference(literal.start, s).isEmpty());
    RunTally tally;
    CompareWithReference(s, literal.first, tally);
    SetFastStepThreads(before);
    QCOMPARE(tally.faults, coincident ? 1 : 0);
    QCOMPARE(tally.fastSteps, coincident ? 0 : 4);

    // A run of many steps on the chosen thread count (one included) lands on
    // the same bits as the same run of the literal step.
    if (coincident) return;
    StructureState fast = s;
    SetFastStepThreads(threads);
    for (int n = 0; n < LongRun; ++n)
        FastIntegrationStep(fast);
    SetFastStepThreads(before);
    const QString diff = FirstDifference(fast, literal.end);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

QTEST_APPLESS_MAIN(TestFastStep)
#include "tst_fast_step.moc"
