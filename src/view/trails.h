#pragma once
#include <deque>

#include "model/global.h"
#include "view/view_state.h"

// Where the particles were at the last kept steps, for drawing their paths.
// A trail reaches back over at most `length` kept steps; 0 means no trails,
// and the picture is then exactly the one without them.
class TrailHistory {
public:
    explicit TrailHistory(int length = 0);

    int length() const { return length_; }
    // Keeps the positions of a kept step, forgetting the ones that fell out
    // of the trail's reach. The step drawn is the last one kept.
    void Keep(const StructureState& state);
    void Clear() { steps_.clear(); }

    // One kept step: which slots held a particle, and where.
    struct Step {
        SlotArray<bool> present;
        SlotArray<Vec3> at;
    };
    // Oldest first; the last one is the step the trails end at.
    const std::deque<Step>& steps() const { return steps_; }

private:
    int length_;
    std::deque<Step> steps_;
};
