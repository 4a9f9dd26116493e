#pragma once
#include "model/global.h"

// The pair interactions, evaluated literally in the written order of
// operations with the fault rule of checked.h. This is the reference that
// any faster evaluation must match bit for bit.

int ScopeSign(const StructureState& s);           // +1 with Zivuzudu, -1 otherwise
int ParitySign(const StructureState& s, int k, int i); // 1 when k - i is even, else -ScopeSign
Real CommonTerm(Real r, int scopeSign);
Real RangeTerm(Real r, Real C);

// Force on particle k (1..TaonCount) from every other present particle.
Real ForceX(const StructureState& s, int k);
Real ForceY(const StructureState& s, int k);
Real ForceZ(const StructureState& s, int k);
