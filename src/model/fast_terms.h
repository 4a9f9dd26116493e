#pragma once
#include "model/global.h"

// The radial terms of the pair interactions, shared between the three force
// components and both directions of a pair. Every value is formed from the
// same operands in the same order as in forces.cpp, so it is the same value
// bit for bit; only the operands that repeat are computed once.
//
// A term that is provably a zero (its last Power underflows) and provably
// cannot fault is not formed at all while its sign cannot matter: adding a
// zero of either sign to a non-zero sum gives that sum. It is formed in full
// where the sign could show.

// Below this argument expl() gives exactly +0 (the smallest extended subnormal
// is about e^-11399), so the call can be left out without changing any result.
constexpr Real ExpUnderflowBound = -11450;

// Per-constant values of RangeTerm, the same for every pair.
struct RangeConstants {
    Real C;
    Real wFactor;    // 1.029 / C
    Real baseFactor; // 0.1029 / C
    Real a;          // (0.1029 / C)^-1
    Real eFactor;    // 205.8 / C
    bool tame;       // C is in the range where RangeTerm cannot fault for a tame r
};

// Everything of the radial terms that does not depend on the distance.
struct TermConstants {
    int scopeSign = -1;
    Real K = 0;              // 10^-14 * 125 * 0.09 * 75
    RangeConstants range[6]; // for B2, C2, D2, B3, C3, D3, in this order
    int same[6]; // the first of them with the same value (often PES1 and PES2 share them)
    bool allTame; // every range constant is tame
};

// Throws ArithmeticFault where a constant faults (a range constant of zero
// or below); the caller forms them only when some pair is evaluated.
TermConstants MakeTermConstants(const StructureState& s);

// The distance-only terms of one pair at distance r.
struct RadialTerms {
    Real r;
    Real lnR;     // ln r
    Real pr2;     // r^-2
    Real m;       // CommonTerm(r)
    Real P[6];    // RangeTerm(r, C) for B2, C2, D2, B3, C3, D3, unless zero[j]
    bool zero[6]; // P[j] is +0 or -0, not yet formed
};

// Throws ArithmeticFault exactly where CommonTerm or one of the six RangeTerm
// evaluations at r would (the first fault found need not be the same one).
// Without needSums (no direction of the pair uses PES1 or PES2) only ln r and
// r^-2 are formed where the others provably cannot fault; m and P are unset.
void EvaluateRadialTerms(Real r, const TermConstants& c, bool needSums, RadialTerms& out);

// ((m + P(B)) + P(C)) + P(D) of PES1 (first = 0) or PES2 (first = 3), exactly
// as the literal force forms it; fills in the terms whose sign now matters.
Real RadialSum(const TermConstants& c, RadialTerms& t, int first);
