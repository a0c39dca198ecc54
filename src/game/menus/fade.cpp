#include "game/menus/fade.h"

#include <algorithm>

#include "engine/fields.h"
#include "game/settings/switches.h"

namespace game {

void Fade::describe(engine::Fields& f) {
    f.optional("seconds", seconds);
    f.optional("fadeIn", fadeIn);
    f.optional("cover", cover);
    if (seconds <= 0) f.fail("seconds", "must be greater than 0");
}

void Fade::update() {
    const double now = engine().clock.realTime;
    if (firstFrameAt_ < 0) firstFrameAt_ = lastRealTime_ = now;
    // A change of the cover's shown state happened during the last frame, after this update:
    // when the wait it covers began or ended.
    if (!covered().activeInHierarchy()) {
        if (shownAt_ >= 0) {
            hiddenLevel_ = darkened(lastRealTime_);
            hiddenAt_ = lastRealTime_;
        }
        shownAt_ = -1;
    } else if (shownAt_ < 0) {
        // Shown again while still clearing, it darkens on from where it was.
        shownAt_ = lastRealTime_ - cleared(lastRealTime_) * length();
    }
    lastRealTime_ = now;
}

double Fade::length() const {
    // With less motion asked for, a fade is a quick cross-fade; what it covers waits as long.
    return switchOn(engine(), Switch::ReduceMotion) ? std::min<double>(seconds, kReducedSeconds) : seconds;
}

float Fade::darkened(double t) const { return static_cast<float>(std::clamp((t - shownAt_) / length(), 0.0, 1.0)); }

float Fade::cleared(double t) const {
    if (hiddenAt_ < 0) return 0;
    return static_cast<float>(std::clamp(hiddenLevel_ - (t - hiddenAt_) / length(), 0.0, 1.0));
}

float Fade::opacity() const {
    const double now = engine().clock.realTime;
    const double seconds = length();
    if (fadeIn) {
        // Before its first update the scene has not been seen yet: still black.
        if (firstFrameAt_ < 0) return 1;
        return static_cast<float>(std::clamp(1 - (now - firstFrameAt_) / seconds, 0.0, 1.0));
    }
    if (!covered().activeInHierarchy())
        // Hidden after this frame's update, it has only just begun to clear.
        return shownAt_ >= 0 ? darkened(now) : cleared(now);
    // Shown after this frame's update: the fade has only just begun.
    if (shownAt_ < 0) return cleared(now);
    return darkened(now);
}

void Fade::draw(engine::Drawer& d) const {
    const auto& o = gameObject();
    if (!o.visual) return;
    engine::Color c = o.visual->color;
    c.a *= opacity();
    if (c.a <= 0) return;
    const engine::Vec2i screen = engine().screenSize();
    d.fillRect({0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)}, c);
}

void registerFade(engine::BehaviourRegistry& registry) {
    registry.add("Fade", [] { return std::make_unique<Fade>(); });
}

}  // namespace game
