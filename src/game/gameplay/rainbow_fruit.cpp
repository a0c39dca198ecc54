#include "rainbow_fruit.h"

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
    // Without its controller there is no flag to show from; the fruit stays hidden.
    auto* c = controller();
    if (!c) return;
    c->setRainbowActive(true);
    startTask(destroyFunc());
}

engine::Task RainbowFruit::destroyFunc() {
    const int w = engine().random.range(map_.rainbowWaitLo, map_.rainbowWaitHi);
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

void registerRainbow() {
    auto& r = engine::BehaviourRegistry::instance();
    for (const auto& row : kMaps) {
        if (r.has(row.rainbowClass)) continue;
        const MapRow* map = &row;
        r.add(row.rainbowClass, [map] { return std::make_unique<RainbowFruit>(*map); });
    }
    r.add("countDownScript", [] { return std::make_unique<CountDownScript>(); });
}

}  // namespace game
