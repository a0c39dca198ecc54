// The rainbow fruit's behaviour: shows its sprite while the controller's flag is set, and
// clears the flag when the fruit's time, in real seconds, is up. One class, three bindings.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace game {

class MapController;

struct RainbowBinding {
    const char* className;
    const char* controllerTag;
    std::vector<std::string> controllerClasses;  // the controller classes it drives
    const char* startOperation;
    const char* expirySequence;
    int waitLo, waitHi;  // whole seconds, exclusive upper bound
    bool logExpiry;
};

class RainbowFruit : public engine::Behaviour {
public:
    explicit RainbowFruit(const RainbowBinding& binding);
    void start() override;
    void update() override;

    void rainbowStarted();
    void scaleFunc(bool toZero);

private:
    engine::Task destroyFunc();
    MapController* controller() const;

    const RainbowBinding& binding_;
    bool isActiveValue = false;
    bool checkStatus = false;
};

// Shows 3, 2, 1 over its three seconds, then hides its text so copies never pile up.
class CountDownScript : public engine::Behaviour {
public:
    void start() override;

private:
    engine::Task run();
};

void registerRainbow();

}  // namespace game
