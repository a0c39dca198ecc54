// The trace: one JSON object per frame, what the tests and a bug report read back.
#include "engine.h"

#if SNAKE_TRACE

namespace engine {

nlohmann::json Engine::traceFrame() const {
    using nlohmann::json;
    json f;
    f["frame"] = clock.frame;
    f["realTime"] = clock.realTime;
    f["gameTime"] = clock.gameTime;
    f["timeScale"] = clock.timeScale;
    f["scene"] = scene_ ? scene_->name : "";
    f["canvas"] = {config_.canvas.x, config_.canvas.y};
    json buttons = json::array();
    json joysticks = json::array();
    json shown = json::array();
    forEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        // A player's touches land on these rectangles; a script or page that drives the game by
        // touch reads them to aim (a joystick is dragged from its centre).
        auto rectOf = [&] {
            const Rect r = canvasRect(o);
            return json{{"name", o.name}, {"rect", {r.x, r.y, r.w, r.h}}};
        };
        if (o.button) buttons.push_back(rectOf());
        if (o.joystick && !o.isTemplate) joysticks.push_back(rectOf());
        // Copies (segments, fruit, countdowns) are many and alike; the trace names scene objects.
        if (!o.isCopy) shown.push_back(o.name);
    });
    f["buttons"] = std::move(buttons);
    f["joysticks"] = std::move(joysticks);
    f["shown"] = std::move(shown);
    f["log"] = frameLog_;
    f["audioPaused"] = audio_.paused();
    f["audio"] = audio_.startedThisFrame;
    overlay_->trace(f);
    f["focus"] = focus_.focused() && !overlay_->modal() ? json(focus_.focused()->name) : json(nullptr);
    f["focusShown"] = focus_.visible();
    f["prefersReducedMotion"] = prefersReducedMotion_;
    for (const auto* b : liveBehaviours())
        if (!b->gameObject().destroyed) b->trace(f);
    return f;
}

}  // namespace engine

#endif
