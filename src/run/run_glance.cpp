/*
 * Keeps one GlancePoint for each step of a run and refreshes the list without loading again the
 * frames whose points still hold. Update walks the frames in order, reuses points below
 * trustedBelow_ and has GlanceOf compute the others. ForgetFrom lowers that bound, and Clear drops
 * everything.
 */
#include "run/run_glance.h"

#include <algorithm>

#include "run/run_indicators.h"
#include "storage/structure_file.h"

GlancePoint GlanceOf(const RunFrame& frame) {
    StructureState s;
    s.StructureRecord = frame.record;
    LoadStructureRecord(s);
    s.Switches = frame.switches;
    GlancePoint p;
    p.step = frame.step;
    p.r_max = LargestRadius(s);
    p.d_min = SmallestDistance(s);
    p.kinetic_energy = KineticEnergy(s);
    return p;
}

void RunGlance::Update(long long count, const std::function<long long(long long)>& stepOf,
                       const std::function<RunFrame(long long)>& frameOf) {
    if (count <= 0) {
        Clear();
        return;
    }
    // A run that starts from another state is another run: nothing of the
    // old points holds.
    const RunFrame firstFrame = frameOf(0);
    if (points_.empty() || firstFrame.record != first_) {
        points_.clear();
        trustedBelow_ = -1;
        first_ = firstFrame.record;
    }
    std::vector<GlancePoint> next;
    next.reserve(points_.size() + 16);
    auto old = points_.begin();
    long long step = stepOf(0);
    for (long long k = 0; k < count; ++k) {
        // The -1 after the last frame matches no step, so that frame gets a point. Of frames
        // sharing a step the last counts: steps 0, 100, 100, 200 use frames 0, 2 and 3.
        const long long following = k + 1 < count ? stepOf(k + 1) : -1;
        if (following == step) continue;
        // The search resumes at `old`, which relies on steps never going back.
        old = std::lower_bound(old, points_.end(), step,
                               [](const GlancePoint& p, long long s) { return p.step < s; });
        if (old != points_.end() && old->step == step && step < trustedBelow_)
            next.push_back(*old);
        else
            next.push_back(GlanceOf(k == 0 ? firstFrame : frameOf(k)));
        step = following;
    }
    points_ = std::move(next);
    // The last step may still get a frame of a change made there.
    trustedBelow_ = points_.back().step;
}

// The bound can only fall here; the next Update raises it again.
void RunGlance::ForgetFrom(long long step) { trustedBelow_ = std::min(trustedBelow_, step); }

void RunGlance::Clear() {
    points_.clear();
    trustedBelow_ = -1;
    first_ = {};
}
