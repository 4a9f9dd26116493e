#include "model/fast_terms.h"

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

// Power(b, e) given ln b: Exp(e * ln b), with the call left out where it can
// only give +0. Exp faults only on overflow, so no fault is left out either.
inline Real PowerFromLn(Real lnBase, Real exponent) {
    const Real x = Mul(exponent, lnBase);
    if (x < ExpUnderflowBound) return 0;
    return Exp(x);
}

Real CommonTermShared(Real r, const TermConstants& k) {
    const Real u = Mul(9.45L, r);
    const Real lnU = Ln(u);
    const Real a = Mul(Mul(Real(-k.scopeSign), 9.45L), PowerFromLn(lnU, 18));
    const Real b = Mul(Add(Mul(lnU, 19), 1), a);
    const Real uPow19 = PowerFromLn(lnU, 19);
    const Real c = Mul(PowerFromLn(lnU, -uPow19), b);
    const Real v = Mul(0.09L, r);
    const Real lnV = Ln(v);
    const Real left = Sub(1, lnV);
    const Real right = Mul(PowerFromLn(lnV, -2), k.K);
    const Real e = Mul(left, right);
    const Real exponent = Mul(PowerFromLn(lnV, -1), 75);
    return Sub(c, Mul(PowerFromLn(lnV, exponent), e));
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

} // namespace

TermConstants MakeTermConstants(const StructureState& s) {
    TermConstants t;
    t.scopeSign = ScopeSign(s);
    t.K = Mul(Mul(Mul(Power(10, -14), 125), 0.09L), 75);
    const Real ranges[6] = {s.B2, s.C2, s.D2, s.B3, s.C3, s.D3};
    for (int j = 0; j < 6; ++j) {
        const Real C = ranges[j];
        RangeConstants& k = t.range[j];
        k.wFactor = Div(1.029L, C);
        k.baseFactor = Div(0.1029L, C);
        k.a = Power(k.baseFactor, -1);
        k.eFactor = Div(205.8L, C);
    }
    return t;
}

void EvaluateRadialTerms(Real r, const TermConstants& c, RadialTerms& out) {
    out.m = CommonTermShared(r, c);
    out.lnR = Ln(r);
    out.pr2 = PowerFromLn(out.lnR, -2);
    for (int j = 0; j < 6; ++j) out.P[j] = RangeTermShared(r, out.pr2, c.range[j]);
}
