#include "model/fast_step.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cfenv>
#include <cstdint>
#include <memory>
#include <thread>

#include "model/checked.h"
#include "model/fast_terms.h"
#include "model/fast_workers.h"
#include "model/forces.h"
#include "model/integration.h"

using checked::Add;
using checked::Div;
using checked::Exp;
using checked::Mul;
using checked::Sqrt;
using checked::Sub;

namespace {

constexpr int MaxPairs = MaxSlots * (MaxSlots - 1) / 2;

// Below this many pairs a step is too short to be worth waking a helper;
// each further helper wants as many pairs again.
constexpr int ParallelPairs = 24;

int DefaultThreads() {
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                      MaxFastStepThreads);
}

std::atomic<int> ThreadLimit{DefaultThreads()};

// The threads a step of this many pairs uses, the calling thread included.
int ThreadsFor(int pairs) {
    return std::min(ThreadLimit.load(std::memory_order_relaxed), 1 + pairs / ParallelPairs);
}

// One unordered pair of present particles a < b, at least one of them moving.
struct Pair {
    int a = 0, b = 0;
    bool pe = false, pes1 = false, pes2 = false; // source terms some direction uses
    Real r = 0;
    RadialTerms terms{};
    Real radial2 = 0, radial3 = 0; // ((m + P(B)) + P(C)) + P(D) for PES1 and PES2
    Real peLeft = 0, pePower = 0;  // power form of PE: 1 - ln r and r^(B1/r)
    Real peExp = 0;                // exponential form of PE: exp(-B1/r)
};

struct StepWork {
    std::array<bool, MaxSlots + 1> present{}, moves{};
    std::array<std::array<std::int16_t, MaxSlots + 1>, MaxSlots + 1> pairOf{};
    std::array<Pair, MaxPairs> pairs;
    int pairCount = 0;
    std::array<int, MaxSlots> moving{};
    int movingCount = 0;
    std::array<std::array<Real, 3>, MaxSlots + 1> force{};
    TermConstants constants;
};

// The fast path's unchecked arithmetic needs finite operands the unit
// accepts; anything else (NaN, infinity, an encoding the unit refuses) is
// left to the reference.
bool AllFinite(const StructureState& s, const StepWork& w) {
    using checked::FiniteOperand;
    const Real constants[] = {s.A1, s.B1, s.A2, s.B2, s.C2, s.D2, s.A3, s.B3, s.C3, s.D3};
    for (Real c : constants)
        if (!FiniteOperand(c)) return false;
    for (int k = 1; k <= MaxSlots; ++k)
        if (w.present[k] &&
            !(FiniteOperand(s.X[k]) && FiniteOperand(s.Y[k]) && FiniteOperand(s.Z[k])))
            return false;
    return true;
}

// Lists the pairs the literal step evaluates and which source terms they use.
void CollectPairs(const StructureState& s, StepWork& w) {
    const ModelSwitches& sw = s.Switches;
    auto uses = [&](Pair& p, int source) {
        switch (GroupOf(s, source)) {
        case 1: p.pe = p.pe || !sw.pe_off; break;
        case 2: p.pes1 = p.pes1 || !sw.pes1_off; break;
        default: p.pes2 = p.pes2 || !sw.pes2_off; break;
        }
    };
    w.pairCount = 0;
    for (int a = 1; a <= MaxSlots; ++a) {
        if (!w.present[a]) continue;
        for (int b = a + 1; b <= MaxSlots; ++b) {
            if (!w.present[b] || !(w.moves[a] || w.moves[b])) continue;
            Pair& p = w.pairs[static_cast<std::size_t>(w.pairCount)];
            p = Pair{};
            p.a = a;
            p.b = b;
            if (w.moves[a]) uses(p, b);
            if (w.moves[b]) uses(p, a);
            w.pairOf[a][b] = w.pairOf[b][a] = static_cast<std::int16_t>(w.pairCount);
            ++w.pairCount;
        }
    }
}

// Distance and radial terms of one pair, as the literal forces form them from
// the side of a; the side of b gives the same bits, since X[b] - X[a] is
// exactly -(X[a] - X[b]) for finite coordinates and the squares are equal.
void EvaluatePair(const StructureState& s, const TermConstants& c, Pair& p) {
    const Real dx = Sub(s.X[p.a], s.X[p.b]);
    const Real dy = Sub(s.Y[p.a], s.Y[p.b]);
    const Real dz = Sub(s.Z[p.a], s.Z[p.b]);
    p.r = Sqrt(Add(Add(Mul(dx, dx), Mul(dy, dy)), Mul(dz, dz)));
    EvaluateRadialTerms(p.r, c, p.pes1 || p.pes2, p.terms);
    RadialTerms& t = p.terms;
    if (p.pes1) p.radial2 = RadialSum(c, t, 0);
    if (p.pes2) p.radial3 = RadialSum(c, t, 3);
    if (p.pe) {
        const Real ratio = Div(s.B1, p.r);
        if (s.Switches.power_pe) {
            p.peLeft = Sub(1, t.lnR);
            const Real x = Mul(ratio, t.lnR);
            p.pePower = x < ExpUnderflowBound ? 0 : Exp(x);
        } else {
            p.peExp = Exp(-ratio);
        }
    }
}

// The three components of the force on k, summed over i in the literal order
// with the literal operations, from the shared pair values. The operations
// are left unchecked: every operand is finite and every divisor is the
// non-zero r, so the first operation that would fault makes an infinity or
// NaN that no later product, sum or division by r turns finite again, and a
// finite result means no operation faulted.
void SumForces(const StructureState& s, StepWork& w, int k) {
    const ModelSwitches& sw = s.Switches;
    const Real pos[3] = {s.X[k], s.Y[k], s.Z[k]};
    const Real qSameParity = ScopeSign(s), qOtherParity = -ScopeSign(s) * ScopeSign(s);
    Real sum[3] = {0, 0, 0};
    for (int i = 1; i <= s.TaonCount; ++i) {
        if (!w.present[i] || i == k) continue;
        const Pair& p = w.pairs[static_cast<std::size_t>(w.pairOf[k][i])];
        const Real d[3] = {pos[0] - s.X[i], pos[1] - s.Y[i], pos[2] - s.Z[i]};
        const Real q = (k - i) % 2 == 0 ? qSameParity : qOtherParity; // ParitySign * ScopeSign
        switch (GroupOf(s, i)) {
        case 1:
            if (sw.pe_off) break;
            for (int c = 0; c < 3; ++c) {
                const Real t = ((((q * d[c]) / p.r) * p.terms.pr2) * s.A1) * s.B1;
                if (sw.power_pe)
                    sum[c] = sum[c] - p.peLeft * (p.pePower * t);
                else
                    sum[c] = p.peExp * t + sum[c];
            }
            break;
        case 2:
            if (sw.pes1_off) break;
            for (int c = 0; c < 3; ++c)
                sum[c] = (((q * d[c]) / p.r) * s.A2) * p.radial2 + sum[c];
            break;
        default:
            if (sw.pes2_off) break;
            for (int c = 0; c < 3; ++c)
                sum[c] = (((q * d[c]) / p.r) * s.A3) * p.radial3 + sum[c];
            break;
        }
    }
    for (const Real f : sum)
        if (!std::isfinite(f))
            checked::Raise(Fault::Overflow); // the reference faults somewhere here
    w.force[static_cast<std::size_t>(k)] = {sum[0], sum[1], sum[2]};
}

// Shares out the work of one step: first every pair, then, once all pairs are
// done, every moving particle. Runs on the calling thread and whichever of
// `threads` - 1 helpers join in. Each pair and each particle's force is
// computed whole by one thread, so the split changes no result.
// Returns false if any piece threw.
template <typename PairBody, typename ParticleBody>
bool RunPhases(int pairs, int particles, int threads, const PairBody& pairBody,
               const ParticleBody& particleBody) {
    constexpr int PairChunk = 8, ParticleChunk = 2;
    std::atomic<int> nextPair{0}, pairsDone{0}, nextParticle{0};
    std::atomic<bool> failed{false};
    auto share = [&](std::atomic<int>& next, std::atomic<int>* done, int count, int chunk,
                     const auto& body) {
        try {
            for (;;) {
                const int first = next.fetch_add(chunk);
                if (first >= count || failed.load(std::memory_order_relaxed)) return;
                const int last = std::min(count, first + chunk);
                for (int j = first; j < last; ++j)
                    body(j);
                if (done) done->fetch_add(last - first);
            }
        } catch (...) {
            failed.store(true);
        }
    };
    // The helpers compute with the caller's precision and rounding, whatever
    // they were set to.
    std::fenv_t callerEnvironment;
    std::fegetenv(&callerEnvironment);
    const std::function<void()> job = [&] {
        std::fesetenv(&callerEnvironment);
        share(nextPair, &pairsDone, pairs, PairChunk, pairBody);
        // The forces read every pair: wait for the pairs still in another
        // thread's hands, a few microseconds at most.
        while (pairsDone.load() < pairs && !failed.load())
            std::this_thread::yield();
        share(nextParticle, nullptr, particles, ParticleChunk, particleBody);
    };
    if (threads > 1)
        FastWorkers::Shared().Run(job, threads - 1);
    else
        job();
    return !failed.load();
}

// Round to nearest with the full 64-bit significand, as the program computes.
// The shortcuts of the fast step rely on it (a - b = -(b - a), expl of a very
// negative argument is +0), so any other setting is left to the reference.
bool NearestExtended() {
    unsigned short control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    return std::fegetround() == FE_TONEAREST && (control & 0x300) == 0x300;
}

// The scratch of the calling thread's steps; too large for the stack.
StepWork& Work() {
    thread_local std::unique_ptr<StepWork> work = std::make_unique<StepWork>();
    return *work;
}

} // namespace

bool TryFastIntegrationStep(StructureState& s, bool useHelpers) {
    if (s.TaonCount != MaxSlots || !NearestExtended()) return false;
    StepWork& w = Work();
    const bool blockade = s.Switches.blockade; // one answer for the whole step
    w.movingCount = 0;
    for (int k = 1; k <= MaxSlots; ++k) {
        w.present[k] = s.IsPresent(k);
        w.moves[k] = w.present[k] && !(blockade && IsBlockadeSlot(k));
        if (w.moves[k]) w.moving[static_cast<std::size_t>(w.movingCount++)] = k;
    }
    if (!AllFinite(s, w)) return false;
    CollectPairs(s, w);

    if (w.pairCount > 0) {
        try {
            w.constants = MakeTermConstants(s);
        } catch (const ArithmeticFault&) {
            return false;
        }
    }
    if (!RunPhases(
            w.pairCount, w.movingCount, useHelpers ? ThreadsFor(w.pairCount) : 1,
            [&](int j) { EvaluatePair(s, w.constants, w.pairs[static_cast<std::size_t>(j)]); },
            [&](int j) { SumForces(s, w, w.moving[static_cast<std::size_t>(j)]); }))
        return false;

    // Semi-implicit Euler in the literal order of operations, formed in full
    // before anything is written so that a fault leaves the state untouched.
    struct Update {
        Real u[3], x[3];
    };
    std::array<Update, MaxSlots> updates;
    try {
        for (int j = 0; j < w.movingCount; ++j) {
            const int k = w.moving[static_cast<std::size_t>(j)];
            const auto& f = w.force[static_cast<std::size_t>(k)];
            Update& up = updates[static_cast<std::size_t>(j)];
            const Real oldU[3] = {s.NewUx[k], s.NewUy[k], s.NewUz[k]};
            const Real oldX[3] = {s.NewX[k], s.NewY[k], s.NewZ[k]};
            for (int c = 0; c < 3; ++c) {
                up.u[c] = Add(oldU[c], Mul(f[c], s.Dt));
                up.x[c] = Add(oldX[c], Mul(up.u[c], s.Dt));
            }
        }
    } catch (const ArithmeticFault&) {
        return false;
    }

    for (int j = 0; j < w.movingCount; ++j) {
        const int k = w.moving[static_cast<std::size_t>(j)];
        const Update& up = updates[static_cast<std::size_t>(j)];
        s.NewUx[k] = up.u[0];
        s.NewUy[k] = up.u[1];
        s.NewUz[k] = up.u[2];
        s.NewX[k] = up.x[0];
        s.NewY[k] = up.x[1];
        s.NewZ[k] = up.x[2];
        AcceptWorkingCopy(s, k);
    }
    return true;
}

int FastStepThreads() { return ThreadLimit.load(); }

void SetFastStepThreads(int threads) {
    ThreadLimit.store(std::clamp(threads, 1, MaxFastStepThreads));
}

void FastIntegrationStep(StructureState& s) {
    // Any fault, or any value the fast path leaves alone, is redone by the
    // reference from the untouched start state: the same fault, the same state.
    if (!TryFastIntegrationStep(s)) IntegrationStep(s);
}

void FastIntegrationStepOnOneThread(StructureState& s) {
    if (!TryFastIntegrationStep(s, false)) IntegrationStep(s);
}
