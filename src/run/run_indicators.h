#pragma once
// Stability and chaos indicators measured while a run goes on: how far the
// particles spread, how close they come, whether one escapes, and how fast
// nearby states separate (MEGNO and the maximal Lyapunov exponent).
//
// r_max, d_min and escape count every present particle (a held particle is
// still one the others meet); the kinetic energy and the separation of
// nearby states count only particles that move (Blockade holds the rest).

#include <optional>
#include <string>

#include "model/global.h"
#include "run/run_observer.h"

struct RunIndicators {
    Real r_max = 0;    // largest distance of a present particle from their centroid
    Real d_min = 0;    // smallest distance between two present particles (NaN: fewer than two)
    std::optional<long long> escape_step; // first step whose state has one beyond escape_radius
    Real escape_radius = 0;
    Real kinetic_energy_start = 0, kinetic_energy_end = 0; // sum of u^2/2, unit masses
    Real megno = 0;    // time-averaged MEGNO <Y> (NaN: no time has passed or the shadow faulted)
    Real lyapunov = 0; // maximal Lyapunov exponent estimate, per unit of time
};

// The measures of one state, as the indicators take them.
Real KineticEnergy(const StructureState& s);     // sum of u^2/2 of the moving particles
Real LargestRadius(const StructureState& s);     // r_max
Real SmallestDistance(const StructureState& s);  // d_min

class IndicatorObserver : public RunObserver {
public:
    // `step` must be the run's own step function; escapeRadius < 0 (or NaN)
    // means 10 x the start state's largest distance from the centroid.
    explicit IndicatorObserver(void (*step)(StructureState&), Real escapeRadius = -1)
        : step(step), askedRadius(escapeRadius) {}

    bool Begin(StructureState& s, long long step) override;
    bool AfterStep(StructureState& s, long long step) override;
    bool Finish(StructureState& s, long long step, RunEnd end) override;

    // What was measured so far.
    const RunIndicators& result() const { return values; }

    // Length of the offset between the run and its shadow, renormalised to
    // after every step: 1e-9 x max(1, start r_max) in phase space.
    static Real ShadowDistance(Real startRMax);

private:
    void Measure(const StructureState& s, long long step);
    void StepShadow(const StructureState& s);

    void (*step)(StructureState&);
    Real askedRadius;
    RunIndicators values;
    StructureState shadow;
    bool shadowAlive = false;
    Real offset = 0;          // the shadow's renormalised distance
    Real time = 0;            // time since the start of this run
    Real logGrowth = 0;       // sum of the per-step log growths of the offset
    Real weightedGrowth = 0;  // sum of log growth x mid-step time: 2/t of it is Y(t)
    Real megnoIntegral = 0;   // integral of Y(t) dt
};

// One "name value" line per indicator, reals with 21 significant digits as
// the trajectories write them, "none" for an escape that did not happen.
std::string IndicatorLines(const RunIndicators& v);
