// The score label of each map: shows the score and the map's stored high score, stores a
// new record, and sets the map's tick rate from the score. One class; each map's row of the
// map table names its class, its stored key and its speed table.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "game/maps.h"

namespace game {

class ScoreLabel : public engine::Behaviour {
public:
    explicit ScoreLabel(const MapRow& map) : map_(map) {}
    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif

private:
    const MapRow& map_;
    engine::GameObject* score = nullptr;
    engine::GameObject* highScore = nullptr;
    // The game-over card's score, the map's best and the ribbon of a record, when the scene has them.
    engine::GameObject* finalScore = nullptr;
    engine::GameObject* finalCaption = nullptr;
    engine::GameObject* finalBest = nullptr;
    engine::GameObject* newBest = nullptr;
    int highScoreValue = 0;
    // The relaxed rules keep bests of their own, so which is known once the map has started.
    bool relaxed_ = false;
    bool bestRead_ = false;
    void readBest();
    int shownScore_ = -1;
    static constexpr double kAnnounceSeconds = 2;
    int announcedScore_ = -1;
    double announcedAt_ = 0;
    void announceScore(int c);
    std::string paceSaid() const;
};

void registerScoring(engine::BehaviourRegistry& registry);

// Whether a stored settings value is one the game could have written: a high score is never
// negative, since every score starts at 0 and only grows.
bool acceptStoredValue(const std::string& key, std::int32_t value);

}  // namespace game
