// The score label of each map: shows the score and the map's stored high score, stores a
// new record, and sets the map's tick rate from the score. One class, four families.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace game {

// The class-wide score counters, zero when the program starts and kept across scenes.
struct ScoreText {
    static inline int scoreValue = 0;
};
struct EasyScoreText {
    static inline int scoreValue = 0;
};
struct HardScoreText {
    static inline int scoreValue = 0;
};
struct ultraScore {  // NOLINT(readability-identifier-naming): the game's own name
    static inline int scoreValue2 = 0;
};

struct SpeedStep {
    int below;
    float rate;
};

struct ScoreFamily {
    const char* className;
    int* counter;
    const char* controllerClass;  // whose updatesPerSecond this label sets
    const char* key;              // stored-settings key of the high score
    const SpeedStep* speeds;
    int speedCount;
};

const ScoreFamily& scoreFamily(const std::string& className);
// The rate for score c, or none when c is at or above the last bound.
const SpeedStep* speedFor(const ScoreFamily& family, int c);

class ScoreLabel : public engine::Behaviour {
public:
    explicit ScoreLabel(const ScoreFamily& family) : family_(family) {}
    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
    void trace(nlohmann::json& frame) const override;

    static constexpr int kDefaultHighScore = 10;

private:
    const ScoreFamily& family_;
    engine::GameObject* score = nullptr;
    engine::GameObject* highScore = nullptr;
    int highScoreValue = 0;
};

void registerScoring();

// Whether a stored settings value is one the game could have written: a high score is never
// negative, since every score starts at 0 and only grows.
bool acceptStoredValue(const std::string& key, std::int32_t value);

}  // namespace game
