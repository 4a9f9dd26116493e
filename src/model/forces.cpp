/*
 * Sums the force on one particle along one axis from every other present slot. For each pair,
 * Force takes the distance, forms CommonTerm and six RangeTerm values, then lets the group of the
 * slot exerting the force choose which of them enter the sum. The state is only read and nothing
 * is kept between calls, so the three entry points can run in any order while the positions stay
 * put.
 */
#include "model/forces.h"

#include "model/checked.h"

using checked::CReal;
using checked::Exp;
using checked::Ln;
using checked::Power;
using checked::Sqrt;

int ScopeSign(const StructureState& s) { return s.Switches.Zivuzudu ? 1 : -1; }

int ParitySign(const StructureState& s, int k, int i) {
    // The remainder of a negative difference is -1 or 0, so comparing with 0 works in both
    // directions: k = 1, i = 4 gives -3 % 2 = -1, odd.
    return (k - i) % 2 == 0 ? 1 : -ScopeSign(s);
}

// Every intermediate is a named step so that, on a fault, the operation that
// fails is the first one in the written order.
Real CommonTerm(Real r, int scopeSign) {
    const CReal u = CReal(9.45L) * r;
    const CReal a = (CReal(-scopeSign) * 9.45L) * Power(u.v, 18);
    const CReal lnU = Ln(u.v);
    const CReal b = (lnU * 19 + 1) * a;
    const CReal uPow19 = Power(u.v, 19);
    // Vanishes quickly once u passes 1: at u = 2 the power is 2^-524288, far below the smallest
    // extended value, so c is a zero.
    const CReal c = CReal(Power(u.v, (-uPow19).v)) * b;
    const CReal K = CReal(Power(10, -14)) * 125 * 0.09L * 75;
    const CReal v = CReal(0.09L) * r;
    const CReal lnV = Ln(v.v);
    const CReal left = CReal(1) - lnV;
    const CReal right = CReal(Power(v.v, -2)) * K;
    const CReal e = left * right;
    const CReal exponent = CReal(Power(v.v, -1)) * 75;
    // Where v = 1 (r near 11.11) the logarithm is 0 and the power is 1, leaving m = c - K.
    const CReal m = c - CReal(Power(v.v, exponent.v)) * e;
    return m.v;
}

Real RangeTerm(Real r, Real C) {
    const CReal w = (CReal(1.029L) / C) * r;
    const CReal a = Power((CReal(0.1029L) / C).v, -1);
    const CReal g1 = CReal(2.5L) - Power(w.v, 20);
    const CReal c = g1 * (CReal(Power(r, -2)) * a);
    const CReal lnW = Ln(w.v);
    const CReal d = (CReal(1) - lnW) * c;
    const CReal e = CReal(Power(w.v, 18)) * (CReal(205.8L) / C);
    const CReal lnW2 = Ln(w.v);
    const CReal f = -(d - lnW2 * e);
    const CReal g = CReal(2.5L) - Power(w.v, 20);
    const CReal base = (CReal(0.1029L) / C) * r;
    // base is w / 10, so w = 1 gives 10 * (2.5 - 1) = 15. Past w of about 1.047, g turns negative
    // and P soon underflows to zero.
    const CReal exponent = CReal(Power(base.v, -1)) * g;
    const CReal P = CReal(Power(w.v, exponent.v)) * f;
    return P.v;
}

namespace {

enum class Component { X, Y, Z };

// One component of the force on k: a full pass over the pairs, each with its
// own distance and all seven radial terms, whatever the switches say.
Real Force(const StructureState& s, int k, Component component) {
    const ModelSwitches& sw = s.Switches;
    CReal sum = 0;
    for (int i = 1; i <= s.TaonCount; ++i) {
        if (!s.IsPresent(i) || i == k) continue;

        const CReal dx = CReal(s.X[k]) - s.X[i];
        const CReal dy = CReal(s.Y[k]) - s.Y[i];
        const CReal dz = CReal(s.Z[k]) - s.Z[i];
        const CReal r = Sqrt(((dx * dx + dy * dy) + dz * dz).v);

        // Formed before the group is looked at, so a fault here ends the call even for a pair that
        // is switched off; moving these into the cases would change which states fault.
        const CReal m = CommonTerm(r.v, ScopeSign(s));
        const CReal pB2 = RangeTerm(r.v, s.B2);
        const CReal pC2 = RangeTerm(r.v, s.C2);
        const CReal pD2 = RangeTerm(r.v, s.D2);
        const CReal pB3 = RangeTerm(r.v, s.B3);
        const CReal pC3 = RangeTerm(r.v, s.C3);
        const CReal pD3 = RangeTerm(r.v, s.D3);

        // Without Zivuzudu this is -1 for every pair; with it, +1 for even k - i and -1 for odd.
        const CReal q = ParitySign(s, k, i) * ScopeSign(s);
        const CReal d = component == Component::X ? dx : component == Component::Y ? dy : dz;

        // The group is that of i, not k, so a pair need not act equally both ways: slot 45 acts on
        // slot 5 through PES2, slot 5 on slot 45 through PE.
        switch (GroupOf(s, i)) {
        case 1: {
            if (sw.pe_off) break;
            const CReal t = ((((q * d) / r) * Power(r.v, -2)) * s.A1) * s.B1;
            if (sw.power_pe) {
                const CReal lnR = Ln(r.v);
                const CReal left = CReal(1) - lnR;
                const CReal right = CReal(Power(r.v, (CReal(s.B1) / r).v)) * t;
                // 1 - ln r changes sign at r = e, about 2.718, and the term's direction flips with
                // it.
                sum = sum - left * right;
            } else {
                sum = CReal(Exp((-(CReal(s.B1) / r)).v)) * t + sum;
            }
            break;
        }
        case 2: {
            if (sw.pes1_off) break;
            const CReal strength = ((q * d) / r) * s.A2;
            // Added left to right; another grouping could round differently and break the
            // bit-for-bit match with RadialSum.
            const CReal radial = ((m + pB2) + pC2) + pD2;
            sum = strength * radial + sum;
            break;
        }
        default: {
            if (sw.pes2_off) break;
            const CReal strength = ((q * d) / r) * s.A3;
            const CReal radial = ((m + pB3) + pC3) + pD3;
            sum = strength * radial + sum;
            break;
        }
        }
    }
    return sum.v;
}

} // namespace

Real ForceX(const StructureState& s, int k) { return Force(s, k, Component::X); }
Real ForceY(const StructureState& s, int k) { return Force(s, k, Component::Y); }
Real ForceZ(const StructureState& s, int k) { return Force(s, k, Component::Z); }
