#include "score_label.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/fields.h"
#include "game/replay/replay_state.h"

namespace game {

namespace {

constexpr SpeedStep kScoreText[] = {{20, 6},   {40, 7},   {60, 8},   {80, 9},   {100, 10},
                                    {120, 11}, {140, 12}, {160, 13}, {180, 14}, {300, 15}};
constexpr SpeedStep kEasy[] = {{20, 8},   {40, 9},   {60, 10},  {80, 11},  {100, 13}, {120, 14},
                               {140, 15}, {160, 16}, {180, 17}, {200, 20}, {230, 22}, {260, 24},
                               {290, 26}, {310, 28}, {340, 30}, {370, 32}, {400, 35}};
constexpr SpeedStep kHard[] = {{20, 7},   {40, 8},   {60, 9},   {80, 10},  {100, 11}, {120, 12}, {140, 13}, {160, 14},
                               {180, 15}, {200, 16}, {230, 17}, {260, 18}, {290, 19}, {310, 20}, {330, 21}, {350, 22}};
constexpr SpeedStep kUltra[] = {{20, 5},   {40, 6},   {60, 7},   {80, 8},   {100, 9},  {120, 10}, {140, 11}, {160, 12},
                                {180, 13}, {200, 14}, {230, 15}, {260, 16}, {290, 17}, {310, 18}, {330, 19}, {350, 20}};

template <std::size_t N>
constexpr int count(const SpeedStep (&)[N]) {
    return static_cast<int>(N);
}

const std::array<ScoreFamily, 4> kFamilies = {{
    {"ScoreText", &ScoreText::scoreValue, &UpdatesPerSecond::gameManager, "HighScore", kScoreText, count(kScoreText)},
    {"EasyScoreText", &EasyScoreText::scoreValue, &UpdatesPerSecond::mapEasy, "HighScoreEasy", kEasy, count(kEasy)},
    {"HardScoreText", &HardScoreText::scoreValue, &UpdatesPerSecond::mapHard, "HighScoreHard", kHard, count(kHard)},
    {"ultraScore", &ultraScore::scoreValue2, &UpdatesPerSecond::mapUltra, "HighScoreUltra", kUltra, count(kUltra)},
}};

void setText(engine::GameObject* o, const std::string& text) {
    if (o && o->visual) o->visual->text = text;
}

}  // namespace

const ScoreFamily& scoreFamily(const std::string& className) {
    for (const auto& f : kFamilies)
        if (className == f.className) return f;
    throw std::out_of_range("no score label class " + className);
}

const SpeedStep* speedFor(const ScoreFamily& family, int c) {
    for (int i = 0; i < family.speedCount; ++i)
        if (c < family.speeds[i].below) return &family.speeds[i];
    return nullptr;
}

void ScoreLabel::describe(engine::Fields& f) {
    f.field("score", score);
    f.field("highScore", highScore);
    f.optional("finalScore", finalScore);
    f.optional("finalBest", finalBest);
    f.optional("newBest", newBest);
}

void ScoreLabel::start() {
    highScoreValue = engine().store().get(family_.key, kDefaultHighScore);
    setText(highScore, "HIGH SCORE: " + std::to_string(highScoreValue));
}

void ScoreLabel::update() {
    const int c = *family_.counter;
    // A game played back is no record, however well it went.
    const bool playingBack = engine().gameState<replay::ReplayState>().playingBack;
    if (c > highScoreValue && !playingBack) {
        // The store writes only when the value changes, so a steady record costs nothing.
        engine().store().set(family_.key, c);
        setText(highScore, "HIGH SCORE: " + std::to_string(c));
    }
    setText(score, "SCORE" + std::to_string(c));
    if (c != shownScore_) {
        // The card reads what the labels know; highScoreValue is the best before this game.
        shownScore_ = c;
        setText(finalScore, std::to_string(c));
        setText(finalBest, "BEST " + std::to_string(std::max(c, highScoreValue)));
        if (newBest) newBest->setActive(c > highScoreValue && !playingBack);
    }
    if (const auto* step = speedFor(family_, c)) *family_.updatesPerSecond = step->rate;
}

#if SNAKE_TRACE
void ScoreLabel::trace(nlohmann::json& frame) const {
    frame["labels"] = {{"score", score && score->visual ? score->visual->text : ""},
                       {"highScore", highScore && highScore->visual ? highScore->visual->text : ""}};
}
#endif

bool acceptStoredValue(const std::string& key, std::int32_t value) {
    for (const auto& f : kFamilies)
        if (key == f.key) return value >= 0;
    return true;
}

void registerScoring() {
    for (const auto& f : kFamilies) {
        const ScoreFamily* family = &f;
        engine::BehaviourRegistry::instance().add(f.className,
                                                  [family] { return std::make_unique<ScoreLabel>(*family); });
    }
}

}  // namespace game
