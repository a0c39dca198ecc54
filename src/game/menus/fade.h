// Fades that only the eye sees: a covering panel darkens over the second it is shown before
// a scene change or a resume, clears as smoothly once it is hidden again, and a newly loaded
// scene comes up out of black. The panel's shown state is the rules' business; this view only
// chooses how opaque it looks.
#pragma once

#include "engine/engine.h"

namespace game {

class Fade : public engine::Behaviour {
public:
    void describe(engine::Fields& f) override;
    void update() override;
    bool draws() const override { return true; }
    void draw(engine::Drawer& d) const override;

    // How long a fade lasts when less motion is asked for.
    static constexpr double kReducedSeconds = 0.15;
    // How long a fade lasts now: `seconds`, or less when less motion is asked for.
    double length() const;
    // How opaque the cover is drawn in this frame, 0..1.
    float opacity() const;
    // The panel whose shown state this fade follows.
    const engine::GameObject& covered() const { return cover ? *cover : gameObject(); }

private:
    // The darkening's level at real time `t` of a cover shown since shownAt_.
    float darkened(double t) const;
    float cleared(double t) const;

    float seconds = 1;
    bool fadeIn = false;  // from black at the scene's start, rather than to black while shown
    // Another object's shown state to follow, so that the fade is still drawn, clearing, once
    // that panel is hidden; none: its own object, drawn only while shown.
    engine::GameObject* cover = nullptr;
    double shownAt_ = -1;
    double hiddenAt_ = -1;
    float hiddenLevel_ = 0;
    double firstFrameAt_ = -1;
    double lastRealTime_ = 0;
};

void registerFade(engine::BehaviourRegistry& registry);

}  // namespace game
