#include "run/run_indicators.h"

#include <cmath>
#include <limits>

#include "model/errors.h"
#include "run/trajectory_writer.h"

// The separation of nearby states is followed with a shadow copy of the
// state, stepped by the very step function of the run and pulled back to a
// fixed small distance after every step. Unlike a tangent (variational) map
// it needs no derivatives of PE, PES1 and PES2, and it follows exactly the
// engine the run uses, faults and all. The starting offset is a fixed
// pattern (no clock, no random seed), so the indicators are the same bits
// wherever and however often a run is repeated.

namespace {

constexpr Real NaN = std::numeric_limits<Real>::quiet_NaN();

bool Moves(const StructureState& s, int k) {
    return s.IsPresent(k) && !(s.Switches.blockade && IsBlockadeSlot(k));
}

// Component j (0..5: x, y, z, ux, uy, uz) of slot k in the starting offset
// before scaling: spread over [-0.5, 0.5), never zero, and not a uniform
// shift of all particles (that would only drift along with the structure).
Real OffsetPattern(int k, int j) {
    return static_cast<Real>((k * 6 + j) * 37 % 101) / 101 - Real(0.5);
}

SlotArray<Real>* Field(StructureState& s, int j) {
    SlotArray<Real>* fields[] = {&s.X, &s.Y, &s.Z, &s.Ux, &s.Uy, &s.Uz};
    return fields[j];
}

const SlotArray<Real>* Field(const StructureState& s, int j) {
    return Field(const_cast<StructureState&>(s), j);
}

// The integrator's working copy of the same field, which must equal the
// field between steps.
SlotArray<Real>* WorkingField(StructureState& s, int j) {
    SlotArray<Real>* fields[] = {&s.NewX, &s.NewY, &s.NewZ, &s.NewUx, &s.NewUy, &s.NewUz};
    return fields[j];
}

// Phase-space distance between the moving particles of two states.
Real Separation(const StructureState& a, const StructureState& b) {
    Real sum = 0;
    for (int j = 0; j < 6; ++j) {
        const SlotArray<Real>& fa = *Field(a, j);
        const SlotArray<Real>& fb = *Field(b, j);
        for (int k = 1; k <= a.TaonCount; ++k)
            if (Moves(a, k)) sum += (fb[k] - fa[k]) * (fb[k] - fa[k]);
    }
    return std::sqrt(sum);
}

} // namespace

Real KineticEnergy(const StructureState& s) {
    Real sum = 0;
    for (int k = 1; k <= s.TaonCount; ++k)
        if (Moves(s, k)) sum += (s.Ux[k] * s.Ux[k] + s.Uy[k] * s.Uy[k] + s.Uz[k] * s.Uz[k]) / 2;
    return sum;
}

// Largest distance of a present particle from the centroid of them all.
Real LargestRadius(const StructureState& s) {
    Real cx = 0, cy = 0, cz = 0;
    int n = 0;
    for (int k = 1; k <= s.TaonCount; ++k)
        if (s.IsPresent(k)) cx += s.X[k], cy += s.Y[k], cz += s.Z[k], ++n;
    if (n == 0) return 0;
    cx /= n, cy /= n, cz /= n;
    Real largest = 0;
    for (int k = 1; k <= s.TaonCount; ++k) {
        if (!s.IsPresent(k)) continue;
        const Real dx = s.X[k] - cx, dy = s.Y[k] - cy, dz = s.Z[k] - cz;
        largest = std::fmax(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return largest;
}

// Smallest distance between two present particles; NaN for fewer than two.
Real SmallestDistance(const StructureState& s) {
    Real smallest = std::numeric_limits<Real>::infinity();
    bool any = false;
    for (int k = 1; k <= s.TaonCount; ++k) {
        if (!s.IsPresent(k)) continue;
        for (int i = k + 1; i <= s.TaonCount; ++i) {
            if (!s.IsPresent(i)) continue;
            const Real dx = s.X[k] - s.X[i], dy = s.Y[k] - s.Y[i], dz = s.Z[k] - s.Z[i];
            smallest = std::fmin(smallest, dx * dx + dy * dy + dz * dz);
            any = true;
        }
    }
    return any ? std::sqrt(smallest) : NaN;
}

Real IndicatorObserver::ShadowDistance(Real startRMax) { return Real(1e-9L) * std::fmax(1, startRMax); }

bool IndicatorObserver::Begin(StructureState& s, long long stepNumber) {
    values = RunIndicators{};
    values.d_min = std::numeric_limits<Real>::infinity();
    const Real startRadius = LargestRadius(s);
    values.escape_radius = askedRadius >= 0 ? askedRadius : 10 * startRadius;
    values.kinetic_energy_start = values.kinetic_energy_end = KineticEnergy(s);
    Measure(s, stepNumber);

    time = logGrowth = weightedGrowth = megnoIntegral = 0;
    shadow = s;
    offset = ShadowDistance(startRadius);
    Real length = 0;
    for (int j = 0; j < 6; ++j)
        for (int k = 1; k <= s.TaonCount; ++k)
            if (Moves(s, k)) length += OffsetPattern(k, j) * OffsetPattern(k, j);
    length = std::sqrt(length);
    shadowAlive = length > 0;
    for (int j = 0; j < 6 && shadowAlive; ++j)
        for (int k = 1; k <= s.TaonCount; ++k)
            if (Moves(s, k))
                (*WorkingField(shadow, j))[k] = (*Field(shadow, j))[k] += OffsetPattern(k, j) / length * offset;
    return true;
}

bool IndicatorObserver::AfterStep(StructureState& s, long long stepNumber) {
    Measure(s, stepNumber);
    StepShadow(s);
    return true;
}

bool IndicatorObserver::Finish(StructureState& s, long long, RunEnd) {
    values.kinetic_energy_end = KineticEnergy(s);
    if (std::isinf(values.d_min)) values.d_min = NaN;
    const bool measured = shadowAlive && time > 0;
    values.megno = measured ? megnoIntegral / time : NaN;
    values.lyapunov = measured ? logGrowth / time : NaN;
    return true;
}

void IndicatorObserver::Measure(const StructureState& s, long long stepNumber) {
    const Real radius = LargestRadius(s);
    values.r_max = std::fmax(values.r_max, radius);
    values.d_min = std::fmin(values.d_min, SmallestDistance(s));
    if (!values.escape_step && radius > values.escape_radius) values.escape_step = stepNumber;
}

// Steps the shadow as the run was stepped (same dt and switches, which the
// window may change between steps), measures how much the offset grew and
// pulls the shadow back along the offset's direction.
void IndicatorObserver::StepShadow(const StructureState& s) {
    if (!shadowAlive) return;
    shadow.Dt = s.Dt;
    shadow.Switches = s.Switches;
    try {
        step(shadow);
    } catch (const ArithmeticFault&) {
        shadowAlive = false;
        return;
    }
    const Real grown = Separation(s, shadow);
    if (!(grown > 0) || std::isinf(grown)) {
        shadowAlive = false;
        return;
    }
    const Real growth = std::log(grown / offset);
    const Real midTime = time + s.Dt / 2;
    time += s.Dt;
    logGrowth += growth;
    weightedGrowth += growth * midTime;
    megnoIntegral += 2 * weightedGrowth / time * s.Dt;
    const Real pull = offset / grown;
    for (int j = 0; j < 6; ++j) {
        const SlotArray<Real>& run = *Field(s, j);
        SlotArray<Real>& mine = *Field(shadow, j);
        SlotArray<Real>& working = *WorkingField(shadow, j);
        for (int k = 1; k <= s.TaonCount; ++k)
            if (Moves(s, k)) working[k] = mine[k] = run[k] + (mine[k] - run[k]) * pull;
    }
}

std::string IndicatorLines(const RunIndicators& v) {
    std::string lines;
    auto line = [&](const char* name, const std::string& value) { lines += std::string(name) + " " + value + "\n"; };
    line("r_max", TrajectoryNumber(v.r_max));
    line("d_min", TrajectoryNumber(v.d_min));
    line("escape_step", v.escape_step ? std::to_string(*v.escape_step) : "none");
    line("escape_radius", TrajectoryNumber(v.escape_radius));
    line("kinetic_energy_start", TrajectoryNumber(v.kinetic_energy_start));
    line("kinetic_energy_end", TrajectoryNumber(v.kinetic_energy_end));
    line("megno", TrajectoryNumber(v.megno));
    line("lyapunov", TrajectoryNumber(v.lyapunov));
    return lines;
}
