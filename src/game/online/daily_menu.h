// DAILY on the main menu: today's map, the time left in the day, and the player's attempts of
// it (the best, how many, the first one's score); the button plays today's game.
#pragma once

#include "engine/engine.h"

namespace game::online {

class DailyMenu : public engine::Behaviour {
public:
    DailyMenu();
    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif

private:
    void play();
    engine::GameObject* dailyTitle = nullptr;
    engine::GameObject* dailyInfo = nullptr;
    engine::GameObject* dailyBest = nullptr;
    engine::GameObject* dailyStats = nullptr;
    engine::GameObject* blackPanel = nullptr;
    bool leaving_ = false;
};

void registerDailyMenu(engine::BehaviourRegistry& registry);

}  // namespace game::online
