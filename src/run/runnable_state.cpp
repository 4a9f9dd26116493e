/*
 * Looks for the first NaN or infinity in a state and puts it into words. WhyNotRunnable makes its
 * text from what FirstUnrunnableValue returns, so message and search agree on the value.
 */
#include "run/runnable_state.h"

#include <cmath>
#include <utility>

std::optional<UnrunnableValue> FirstUnrunnableValue(const StructureState& s) {
    using Place = UnrunnableValue::Place;
    const auto bad = [](Real v) { return !std::isfinite(v); };
    if (bad(s.Dt)) return UnrunnableValue{Place::Dt, "", 0, 0, s.Dt};
    const std::pair<const char*, Real> constants[] = {
        {"A1", s.A1}, {"B1", s.B1}, {"A2", s.A2}, {"B2", s.B2}, {"C2", s.C2},
        {"D2", s.D2}, {"A3", s.A3}, {"B3", s.B3}, {"C3", s.C3}, {"D3", s.D3}};
    for (const auto& [name, value] : constants)
        if (bad(value)) return UnrunnableValue{Place::Constant, name, 0, 0, value};
    for (int k = 1; k <= MaxSlots; ++k) {
        if (!s.IsPresent(k)) continue;
        // The position in this list becomes `field`, which WhyNotRunnable uses as an index into
        // its names, so the two lists must keep the same order.
        const Real values[] = {s.X[k], s.Y[k], s.Z[k], s.Ux[k], s.Uy[k], s.Uz[k]};
        for (int c = 0; c < 6; ++c)
            if (bad(values[c])) return UnrunnableValue{Place::Particle, "", k, c, values[c]};
    }
    return std::nullopt;
}

std::string WhyNotRunnable(const StructureState& s) {
    const std::optional<UnrunnableValue> found = FirstUnrunnableValue(s);
    if (!found) return {};
    const Real v = found->value;
    // The value found is not finite, so when it is neither NaN nor above 0 it is -inf. A z of +inf
    // in slot 12 has field 2 and gives "slot 12: z is +inf".
    const std::string is = std::string(" is ") + (std::isnan(v) ? "NaN" : v > 0 ? "+inf" : "-inf");
    switch (found->place) {
    case UnrunnableValue::Place::Dt: return "dt" + is;
    case UnrunnableValue::Place::Constant: return std::string("constant ") + found->constant + is;
    case UnrunnableValue::Place::Particle: break;
    }
    const char* const names[] = {"x", "y", "z", "u(x)", "u(y)", "u(z)"};
    return "slot " + std::to_string(found->slot) + ": " + names[found->field] + is;
}
