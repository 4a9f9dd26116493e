#include "run/runnable_state.h"

#include <cmath>

std::string WhyNotRunnable(const StructureState& s) {
    auto bad = [](long double v) { return !std::isfinite(v); };
    auto text = [](long double v) { return std::string(std::isnan(v) ? "NaN" : v > 0 ? "+inf" : "-inf"); };
    if (bad(s.Dt)) return "dt is " + text(s.Dt);
    const char* const names[] = {"x", "y", "z", "u(x)", "u(y)", "u(z)"};
    for (int k = 1; k <= MaxSlots; ++k) {
        if (!s.IsPresent(k)) continue;
        const long double values[] = {s.X[k], s.Y[k], s.Z[k], s.Ux[k], s.Uy[k], s.Uz[k]};
        for (int c = 0; c < 6; ++c)
            if (bad(values[c])) return "slot " + std::to_string(k) + ": " + names[c] + " is " + text(values[c]);
    }
    return {};
}
