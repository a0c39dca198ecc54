// A new player's first game opens with a short note on the board: how to steer, and what
// ends a game on this map. It goes by itself after a few seconds, and is only ever seen: the
// rules never wait for it or read it, so a game played back is the game that was played.
#pragma once

#include "engine/engine.h"

namespace game {

class FirstGameHint : public engine::Behaviour {
public:
    // Seconds of real time it stays.
    static constexpr double kSeconds = 5;
    // Stored once it has been shown, so that it is shown once.
    static constexpr const char* kShownKey = "firstGameHint";

    void describe(engine::Fields& f) override;
    void update() override;

private:
    engine::Task goAway();
    bool newPlayer() const;

    engine::GameObject* snake = nullptr;     // the map controller's object
    engine::GameObject* card = nullptr;      // what is shown, hidden until then
    engine::GameObject* controls = nullptr;  // the line on steering
    engine::GameObject* danger = nullptr;    // the line on what kills
    bool decided_ = false;
};

void registerFirstGameHint(engine::BehaviourRegistry& registry);

}  // namespace game
