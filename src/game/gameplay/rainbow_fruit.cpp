#include "rainbow_fruit.h"

#include <algorithm>
#include <cmath>

#include <string_view>

#include "game/gameplay/map_controller.h"

namespace game {

RainbowFruit::RainbowFruit(const MapRow& map) : map_(map) {
    // The controller calls the start operation by one name; each class also answers to its own.
    operation("rainbowStarted", [this] { rainbowStarted(); });
    operation(map_.rainbowStart, [this] { rainbowStarted(); });
    operationInt("scaleFunc", [this](int toZero) { scaleFunc(toZero != 0); });
}

MapController* RainbowFruit::controller() const {
    // Every map whose row has this fruit's class tags its controller alike.
    auto* o = engine().findWithTag(map_.controllerTag);
    if (!o) return nullptr;
    auto* c = o->getBehaviour<MapController>();
    return c && std::string_view(c->variant().rainbowClass) == map_.rainbowClass ? c : nullptr;
}

void RainbowFruit::start() {
    scaleFunc(true);
    rainbowStarted();
}

void RainbowFruit::rainbowStarted() {
    // Without its controller there is no fruit to show; it stays hidden.
    auto* c = controller();
    if (!c) return;
    startTask(destroyFunc(c->rainbowWait()));
}

engine::Task RainbowFruit::destroyFunc(int w) {
    // The rules drew the wait when they placed the fruit.
    const double now = engine().clock.realTime;
    std::erase_if(expiries_, [now](double e) { return e < now; });
    expiries_.push_back(now + w);
    co_await engine::waitReal(w);
    if (auto* c = controller()) {
        c->rainbowTimeUp();
        isActiveValue = c->rainbowActive();
    }
    if (map_.logRainbowExpiry)
        engine().log(std::string("isActive After Destroy: ") + (isActiveValue ? "True" : "False"));
}

void RainbowFruit::update() {
    auto* c = controller();
    checkStatus = c && c->rainbowActive();
    scaleFunc(!checkStatus);
}

void RainbowFruit::draw(engine::Drawer& d) const {
    const auto& v = gameObject().visual;
    if (!v || !v->enabled) return;
    // The first wait still running, or one that ended this frame: until the fruit's own
    // update hides it, the ring stays closed on it.
    const double now = engine().clock.realTime;
    double left = kWarningSeconds + 1;
    for (const double e : expiries_)
        if (e > now - 0.1) left = std::min(left, e - now);
    if (left > kWarningSeconds) return;
    // A ring of short strokes from well outside the fruit down to its rim as the time runs out.
    const engine::Rect r = engine().canvasRect(gameObject());
    const engine::Vec2f c{r.x + r.w / 2, r.y + r.h / 2};
    const float k = static_cast<float>(std::max(left, 0.0) / kWarningSeconds);
    const float radius = r.w * (0.55f + 0.45f * k);
    constexpr int kStrokes = 24;
    for (int i = 0; i < kStrokes; i += 1) {
        const float a0 = static_cast<float>(i) * 6.2831853f / kStrokes, a1 = a0 + 6.2831853f / kStrokes * 0.6f;
        engine::fillThickLine(d, {c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)},
                              {c.x + radius * std::cos(a1), c.y + radius * std::sin(a1)}, r.w * 0.07f,
                              {1, 1, 1, 0.5f + 0.5f * (1 - k)});
    }
}

void RainbowFruit::scaleFunc(bool toZero) {
    if (gameObject().visual) gameObject().visual->enabled = !toZero;
}

void CountDownScript::start() { startTask(run()); }

engine::Task CountDownScript::run() {
    auto& v = gameObject().visual;
    if (!v) co_return;
    v->enabled = true;
    for (int n = 3; n >= 1; --n) {
        v->text = std::to_string(n);
        co_await engine::waitReal(1);
    }
    v->enabled = false;
}

void registerRainbow(engine::BehaviourRegistry& registry) {
    for (const auto& row : kMaps) {
        if (registry.has(row.rainbowClass)) continue;
        const MapRow* map = &row;
        registry.add(row.rainbowClass, [map] { return std::make_unique<RainbowFruit>(*map); });
    }
    registry.add("countDownScript", [] { return std::make_unique<CountDownScript>(); });
}

}  // namespace game
