#include "model/fast_terms.h"

#include <cmath>
#include <cstring>

#include "model/checked.h"
#include "model/forces.h"

using checked::Add;
using checked::Div;
using checked::Exp;
using checked::Ln;
using checked::Mul;
using checked::Power;
using checked::Sub;

namespace {

// Distances and range constants within [TameLow, TameHigh] keep CommonTerm
// and RangeTerm free of faults: every logarithm has a positive argument, no
// divisor is zero, the largest intermediates (w^20, and RangeTerm's c, d, f
// and last exponent) stay below about 10^3900 against 10^4932, and the last
// Powers' arguments stay below about 208 (u^-(u^19) for u < 1), 28
// (v^(75/v) for v > 1) and 1.2 (w^x for w just above 1).
constexpr Real TameLow = 1e-90L, TameHigh = 1e90L;

// An estimate in double of a last Power's argument below this is certainly
// below ExpUnderflowBound: the estimate is good to far better than 1e-9
// relative, the margin is 4%.
constexpr double CertainUnderflow = -12000;

bool Tame(Real x) { return x >= TameLow && x <= TameHigh; }

// Power(b, e) given ln b: Exp(e * ln b), with the call left out where it can
// only give +0. Exp faults only on overflow, so no fault is left out either.
inline Real PowerFromLn(Real lnBase, Real exponent) {
    const Real x = Mul(exponent, lnBase);
    if (x < ExpUnderflowBound) return 0;
    return Exp(x);
}

// The first part of CommonTerm, u^(-(u^19)) * b.
Real CommonFirstPart(Real r, const TermConstants& k) {
    const Real u = Mul(9.45L, r);
    const Real lnU = Ln(u);
    const Real a = Mul(Mul(Real(-k.scopeSign), 9.45L), PowerFromLn(lnU, 18));
    const Real b = Mul(Add(Mul(lnU, 19), 1), a);
    const Real uPow19 = PowerFromLn(lnU, 19);
    return Mul(PowerFromLn(lnU, -uPow19), b);
}

// True when the first part is certainly a zero (for a tame r).
bool CommonFirstPartVanishes(Real r) {
    const double u = 9.45 * static_cast<double>(r);
    const double lnU = std::log(u);
    return -std::exp(19 * lnU) * lnU < CertainUnderflow;
}

// The second part of CommonTerm, v^(v^-1 * 75) * e.
Real CommonSecondPart(Real r, const TermConstants& k) {
    const Real v = Mul(0.09L, r);
    const Real lnV = Ln(v);
    const Real left = Sub(1, lnV);
    const Real right = Mul(PowerFromLn(lnV, -2), k.K);
    const Real e = Mul(left, right);
    const Real exponent = Mul(PowerFromLn(lnV, -1), 75);
    return Mul(PowerFromLn(lnV, exponent), e);
}

Real RangeTermShared(Real r, Real pr2, const RangeConstants& k) {
    const Real w = Mul(k.wFactor, r);
    const Real lnW = Ln(w);
    const Real g = Sub(2.5L, PowerFromLn(lnW, 20)); // formed twice by the literal term, same value
    const Real c = Mul(g, Mul(pr2, k.a));
    const Real d = Mul(Sub(1, lnW), c);
    const Real e = Mul(PowerFromLn(lnW, 18), k.eFactor);
    const Real f = -Sub(d, Mul(lnW, e));
    const Real base = Mul(k.baseFactor, r);
    const Real exponent = Mul(PowerFromLn(Ln(base), -1), g);
    return Mul(PowerFromLn(lnW, exponent), f);
}

// True when RangeTerm is certainly a zero (for a tame r and C): the argument
// of its last Power, (base^-1 * (2.5 - w^20)) * ln w, estimated in double.
bool RangeTermVanishes(Real r, const RangeConstants& k) {
    const double rd = static_cast<double>(r), C = static_cast<double>(k.C);
    const double lnW = std::log(1.029 / C * rd);
    const double g = 2.5 - std::exp(20 * lnW);
    return C / (0.1029 * rd) * g * lnW < CertainUnderflow;
}

} // namespace

TermConstants MakeTermConstants(const StructureState& s) {
    TermConstants t;
    t.scopeSign = ScopeSign(s);
    t.K = Mul(Mul(Mul(Power(10, -14), 125), 0.09L), 75);
    const Real ranges[6] = {s.B2, s.C2, s.D2, s.B3, s.C3, s.D3};
    for (int j = 0; j < 6; ++j) {
        RangeConstants& k = t.range[j];
        k.C = ranges[j];
        k.wFactor = Div(1.029L, k.C);
        k.baseFactor = Div(0.1029L, k.C);
        k.a = Power(k.baseFactor, -1);
        k.eFactor = Div(205.8L, k.C);
        k.tame = Tame(k.C);
        t.allTame = (j == 0 || t.allTame) && k.tame;
        t.same[j] = j;
        for (int i = 0; i < j; ++i)
            if (std::memcmp(&ranges[i], &ranges[j], RealImageSize) == 0) {
                t.same[j] = i;
                break;
            }
    }
    return t;
}

void EvaluateRadialTerms(Real r, const TermConstants& c, bool needSums, RadialTerms& out) {
    out.r = r;
    out.lnR = Ln(r);
    out.pr2 = PowerFromLn(out.lnR, -2);
    const bool tame = Tame(r);
    if (!needSums && tame && c.allTame) return; // evaluated only for their faults, and have none

    const Real second = CommonSecondPart(r, c);
    // c - y with c a zero of either sign is -y exactly, unless y is a zero too.
    if (tame && second != 0 && CommonFirstPartVanishes(r))
        out.m = Sub(0, second);
    else
        out.m = Sub(CommonFirstPart(r, c), second);

    for (int j = 0; j < 6; ++j) {
        const int same = c.same[j];
        if (same != j) { // the same operands give the same value
            out.zero[j] = out.zero[same];
            out.P[j] = out.P[same];
            continue;
        }
        out.zero[j] = tame && c.range[j].tame && RangeTermVanishes(r, c.range[j]);
        if (!out.zero[j]) out.P[j] = RangeTermShared(r, out.pr2, c.range[j]);
    }
}

Real RadialSum(const TermConstants& c, RadialTerms& t, int first) {
    Real sum = t.m;
    for (int j = first; j < first + 3; ++j) {
        if (t.zero[j]) {
            if (sum != 0) continue; // sum + (+-0) is sum
            t.P[j] = RangeTermShared(t.r, t.pr2, c.range[j]);
            t.zero[j] = false;
        }
        sum = Add(sum, t.P[j]);
    }
    return sum;
}
