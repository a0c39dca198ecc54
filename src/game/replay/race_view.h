// Racing the map's best run: a translucent ghost of its snake, gliding where that run was at the
// same game time, and the pace marker beside the score (points ahead of it, or behind). Both
// read a timeline made once at the map's start; neither touches the rules, so a game with a
// ghost plays exactly as one without. The GHOST switch turns both off; a replay shows neither.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/gameplay/rules.h"
#include "game/replay/race.h"

namespace game {

class MapController;

class RaceView : public engine::Behaviour {
public:
    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
    bool draws() const override { return true; }
    void draw(engine::Drawer& d) const override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif

    static constexpr float kBandWidth = 0.56f;  // of a cell
    static constexpr engine::Color kGhostColour{0.62f, 0.86f, 1.0f, 0.4f};
    static constexpr engine::Color kGhostEyes{1, 1, 1, 0.8f};

private:
    void begin();
    // Game seconds since the map started; the ghost's clock, stopped whenever the game's is.
    double seconds() const;
    std::size_t stepsNow() const;
    bool ghostShown() const;
    void showPace();
    const std::vector<Vec2i>& ghostCells(std::size_t steps) const;
    float glide(std::size_t steps) const;
    // The ghost as drawn, in cells (x right, y up): its band's centre line, one run of points
    // for each stretch between two ends (a wrap starts another), and its two eyes; no runs
    // when it is not shown. The band is drawn round at its ends and at its corners' outsides,
    // as the snake is, in pieces none of which overlaps another, so the translucent ghost has
    // one even tone.
    struct Ghost {
        std::vector<std::vector<Vec2f>> runs;
        Vec2f eyes[2];
    };
    Ghost ghost() const;

    engine::GameObject* snake = nullptr;
    engine::GameObject* pace = nullptr;
    const MapController* map_ = nullptr;
    std::shared_ptr<const replay::Race> race_;
    bool begun_ = false;
    double startedAt_ = 0;
    double lastSeconds_ = 0;  // the game time of the last frame, from the map's start
    int shownPace_ = 0;
    bool paceShown_ = false;
    // The ghost's cells, kept from one step of its run to the next.
    mutable std::size_t cellsFor_ = static_cast<std::size_t>(-1);
    mutable std::vector<Vec2i> cells_;
};

// "+12", "-3", "0": the pace as the marker shows it.
std::string paceText(int points);

void registerRaceView(engine::BehaviourRegistry& registry);

}  // namespace game
