#pragma once
#include <string>

#include "model/global.h"

// Why a run cannot start from `s`: NaN or infinity in dt or in a present
// particle, named by slot and field ("slot 7: u(y) is NaN", "dt is +inf").
// "" when it can. Absent slots do not matter: nothing reads them.
std::string WhyNotRunnable(const StructureState& s);
