#include "game/menus/fade.h"

#include <algorithm>

#include "engine/fields.h"

namespace game {

void Fade::describe(engine::Fields& f) {
    f.optional("seconds", seconds);
    f.optional("fadeIn", fadeIn);
    if (seconds <= 0) f.fail("seconds", "must be greater than 0");
}

void Fade::update() {
    const double now = engine().clock.realTime;
    if (firstFrameAt_ < 0) firstFrameAt_ = lastRealTime_ = now;
    if (!gameObject().activeInHierarchy())
        shownAt_ = -1;
    else if (shownAt_ < 0)
        // It was shown during the last frame, when the wait it covers began.
        shownAt_ = lastRealTime_;
    lastRealTime_ = now;
}

float Fade::opacity() const {
    const double now = engine().clock.realTime;
    if (fadeIn) {
        // Before its first update the scene has not been seen yet: still black.
        if (firstFrameAt_ < 0) return 1;
        return static_cast<float>(std::clamp(1 - (now - firstFrameAt_) / seconds, 0.0, 1.0));
    }
    if (!gameObject().activeInHierarchy()) return 0;
    // Shown after this frame's update: the fade has only just begun.
    if (shownAt_ < 0) return 0;
    return static_cast<float>(std::clamp((now - shownAt_) / seconds, 0.0, 1.0));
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

void registerFade() {
    engine::BehaviourRegistry::instance().add("Fade", [] { return std::make_unique<Fade>(); });
}

}  // namespace game
