#pragma once
// A run at a glance: for each step of a run that has a frame, how far the
// particles spread, how close two of them came and how fast they moved, so
// that a user finds where something happened before stepping through it.
// The points follow a growing run without reading again the frames they
// have seen.

#include <functional>
#include <vector>

#include "model/global.h"
#include "run/run_file_format.h"

struct GlancePoint {
    long long step = 0;
    Real r_max = 0;          // largest distance of a present particle from their centroid
    Real d_min = 0;          // closest approach of two present particles (NaN: fewer than two)
    Real kinetic_energy = 0; // sum of u^2/2 of the moving particles
};

// The measures of the state a frame holds.
GlancePoint GlanceOf(const RunFrame& frame);

class RunGlance {
public:
    // Brings the points up to date with a run's frames 0..count-1: stepOf(k)
    // is the step of frame k (never decreasing with k), frameOf(k) reads it.
    // One point per step, from the last frame at that step (the state the run
    // went on from). A frame is read only when its step has no point yet, or
    // may hold another state than when it was read (see Forget).
    void Update(long long count, const std::function<long long(long long)>& stepOf,
                const std::function<RunFrame(long long)>& frameOf);
    // The run may change from `step` on (it is taken up there again): the
    // points of later steps, and of that one, are read again.
    void ForgetFrom(long long step);
    void Clear();

    const std::vector<GlancePoint>& points() const { return points_; }

private:
    std::vector<GlancePoint> points_;
    long long trustedBelow_ = -1;  // points of steps before this one still hold
    StructureRecordBytes first_{}; // the first frame's record: another one is another run
};
