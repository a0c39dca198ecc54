// Fades that only the eye sees: a covering panel darkens over the second it is shown before
// a scene change or a resume, and a newly loaded scene comes up out of black. The panel's
// shown state is the rules' business; this view only chooses how opaque it looks.
#pragma once

#include "engine/engine.h"

namespace game {

class Fade : public engine::Behaviour {
public:
    void describe(engine::Fields& f) override;
    void update() override;
    bool draws() const override { return true; }
    void draw(engine::Drawer& d) const override;

    // How opaque the cover is drawn in this frame, 0..1.
    float opacity() const;

private:
    float seconds = 1;
    bool fadeIn = false;  // from black at the scene's start, rather than to black while shown
    double shownAt_ = -1;
    double firstFrameAt_ = -1;
    double lastRealTime_ = 0;
};

void registerFade();

}  // namespace game
