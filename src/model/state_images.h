#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "model/global.h"

// The per-particle real arrays of the state, by name: what two runs must
// agree on, bit for bit, to count as the same run.
struct ParticleArray {
    const char* name;
    SlotArray<Real> StructureState::*field;
};

inline constexpr ParticleArray ParticleArrays[] = {
    {"X", &StructureState::X},           {"Y", &StructureState::Y},
    {"Z", &StructureState::Z},           {"Ux", &StructureState::Ux},
    {"Uy", &StructureState::Uy},         {"Uz", &StructureState::Uz},
    {"NewX", &StructureState::NewX},     {"NewY", &StructureState::NewY},
    {"NewZ", &StructureState::NewZ},     {"NewUx", &StructureState::NewUx},
    {"NewUy", &StructureState::NewUy},   {"NewUz", &StructureState::NewUz},
    {"DisplayX", &StructureState::DisplayX}, {"DisplayY", &StructureState::DisplayY},
    {"DisplayZ", &StructureState::DisplayZ},
};

// The first per-particle real whose 10-byte image differs (so NaN payloads
// and the sign of zero count), as "X[3]: <a> vs <b>", or an empty text when
// the two states agree.
inline std::string FirstImageDifference(const StructureState& a, const StructureState& b) {
    for (const ParticleArray& f : ParticleArrays)
        for (int k = 1; k <= MaxSlots; ++k)
            if (std::memcmp(&(a.*f.field)[k], &(b.*f.field)[k], RealImageSize) != 0) {
                char text[160];
                std::snprintf(text, sizeof text, "%s[%d]: %La vs %La", f.name, k, (a.*f.field)[k],
                              (b.*f.field)[k]);
                return text;
            }
    return {};
}
