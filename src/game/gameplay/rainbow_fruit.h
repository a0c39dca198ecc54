// The rainbow fruit's behaviour: shows its sprite while the rules have it on the board, and
// tells the controller when the fruit's time, in real seconds as the rules drew it, is up. One class; the rows of the
// map table name its classes and what each waits.
#pragma once

#include <vector>

#include "engine/engine.h"
#include "game/maps.h"

namespace game {

class MapController;

class RainbowFruit : public engine::Behaviour {
public:
    // `map` is the first row of the map table with this fruit's class.
    explicit RainbowFruit(const MapRow& map);
    void start() override;
    void update() override;

    void rainbowStarted();
    void scaleFunc(bool toZero);

    // Over its last second a ring closes in on the fruit, so a player sees it is about to go.
    bool draws() const override { return true; }
    void draw(engine::Drawer& d) const override;
    static constexpr double kWarningSeconds = 1.0;

private:
    engine::Task destroyFunc(int seconds);
    MapController* controller() const;

    const MapRow& map_;
    // When each running wait ends, in real time: the first of them takes the fruit away.
    std::vector<double> expiries_;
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

void registerRainbow(engine::BehaviourRegistry& registry);

}  // namespace game
