/*
 * Reduces a stick position to its stronger axis, with separate push and release thresholds so
 * jitter cannot repeat a press.
 */
#include "input.h"

#include <cmath>

namespace engine {

bool StickDirections::feed(float x, float y, PadButton& pressed) {
    constexpr float kPush = 0.5f, kRelease = 0.3f;
    const float ax = std::abs(x), ay = std::abs(y);
    if (std::max(ax, ay) < kRelease) {
        held_ = -1;
        return false;
    }
    // held_ is kept here, so x going 0.6, 0.4, 0.6 presses Right once.
    if (std::max(ax, ay) < kPush) return false;
    // An exact diagonal counts as vertical.
    const PadButton way =
        ax > ay ? (x > 0 ? PadButton::Right : PadButton::Left) : (y > 0 ? PadButton::Down : PadButton::Up);
    if (static_cast<int>(way) == held_) return false;
    held_ = static_cast<int>(way);
    pressed = way;
    return true;
}

}  // namespace engine
