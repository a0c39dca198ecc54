#include "rainbow_fruit.h"

#include "game/gameplay/map_controller.h"

namespace game {

namespace {
const RainbowBinding kBindings[] = {
    {"rainbowFruit", "GameController", {"MapEasy"}, "rainbowStarted", "destroyFunc", 3, 6, true},
    {"hardRainbow", "HardGameController", {"MapHard"}, "rainbowStarted1", "destroyFunc1", 3, 6, true},
    // The ad-free edition's walled scene tags its GameManager the same way, so its rainbow
    // fruit shows, expires and is eaten like the Ultra map's.
    {"ultraRainbow", "UltraGameManager", {"MapUltra", "GameManager"}, "rainbowStarted2", "destroyFunc2", 4, 6, false},
};
}  // namespace

RainbowFruit::RainbowFruit(const RainbowBinding& binding) : binding_(binding) {
    // The controller calls the start operation by one name; each binding also answers to its own.
    operation("rainbowStarted", [this] { rainbowStarted(); });
    operation(binding_.startOperation, [this] { rainbowStarted(); });
    operationInt("scaleFunc", [this](int toZero) { scaleFunc(toZero != 0); });
    sequence(binding_.expirySequence, [this] { return destroyFunc(); });
}

MapController* RainbowFruit::controller() const {
    auto* o = engine().findWithTag(binding_.controllerTag);
    if (!o) return nullptr;
    for (const auto& name : binding_.controllerClasses)
        if (auto* b = o->getBehaviour(name)) return static_cast<MapController*>(b);
    return nullptr;
}

void RainbowFruit::start() {
    scaleFunc(true);
    rainbowStarted();
}

void RainbowFruit::rainbowStarted() {
    // Without its controller there is no flag to show from; the fruit stays hidden.
    auto* c = controller();
    if (!c) return;
    c->setRainbowFlag(true);
    startCoroutine(binding_.expirySequence);
}

engine::Task RainbowFruit::destroyFunc() {
    const int w = engine().random.range(binding_.waitLo, binding_.waitHi);
    co_await engine::waitReal(w);
    if (auto* c = controller()) {
        c->rainbowTimeUp();
        isActiveValue = c->rainbowFlag();
    }
    if (binding_.logExpiry) engine().log(std::string("isActive After Destroy: ") + (isActiveValue ? "True" : "False"));
}

void RainbowFruit::update() {
    auto* c = controller();
    checkStatus = c && c->rainbowFlag();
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
    for (const auto& b : kBindings) {
        const RainbowBinding* binding = &b;
        r.add(b.className, [binding] { return std::make_unique<RainbowFruit>(*binding); });
    }
    r.add("countDownScript", [] { return std::make_unique<CountDownScript>(); });
}

void registerGameplay() {
    auto& r = engine::BehaviourRegistry::instance();
    for (const char* name : {"MapEasy", "MapHard", "MapUltra", "GameManager"}) {
        const MapVariant* v = &mapVariant(name);
        r.add(name, [v] { return std::make_unique<MapController>(*v); });
    }
    registerRainbow();
}

}  // namespace game
