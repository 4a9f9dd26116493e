/*
 * Records particle positions step by step in a bounded queue; with length 2 it holds at most three
 * steps, the drawn one and two before it.
 */
#include "view/trails.h"

#include <algorithm>

TrailHistory::TrailHistory(int length) : length_(std::max(length, 0)) {}

void TrailHistory::Keep(const StructureState& state) {
    if (length_ == 0) return;
    Step step;
    for (int i = 1; i <= MaxSlots; ++i) {
        step.present[i] = state.IsPresent(i);
        step.at[i] = {state.DisplayX[i], state.DisplayY[i], state.DisplayZ[i]};
    }
    steps_.push_back(step);
    // The step drawn and the `length` steps before it.
    while (steps_.size() > static_cast<std::size_t>(length_) + 1) steps_.pop_front();
}
