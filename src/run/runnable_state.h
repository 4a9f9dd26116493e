#pragma once
#include <optional>
#include <string>

#include "model/global.h"

// A value a run cannot start from: NaN or an infinity in dt, in one of the
// constants A1..D3 or in a present particle. Absent slots do not matter:
// nothing reads them.
struct UnrunnableValue {
    enum class Place { Dt, Constant, Particle };
    Place place = Place::Dt;
    const char* constant = ""; // for a constant: "A1".."D3"
    int slot = 0;              // for a particle: 1..60
    int field = 0;             // for a particle: 0..5 for x, y, z, u(x), u(y), u(z)
    Real value = 0;
};

// The first such value, looked for in that order (dt, the constants, the
// particles by slot, each x to u(z)); none when the state can run.
std::optional<UnrunnableValue> FirstUnrunnableValue(const StructureState& s);

// Why a run cannot start from `s`, named by place ("dt is +inf", "constant
// C2 is NaN", "slot 7: u(y) is NaN"); "" when it can.
std::string WhyNotRunnable(const StructureState& s);
