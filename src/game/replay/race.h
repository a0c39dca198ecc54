// A best run made ready to race: what its rules did at each step and the game time of that step,
// so that the ghost and the pace marker only look it up each frame. It is made once, when a map
// starts, by running the run's rules again in the rules library; the game's own rules never see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/types.h"

namespace game::replay {

struct Replay;
struct ReplayState;

// One step of the raced run: 24 bytes, so a ten-minute run of some 9,000 steps keeps in about
// 200 KB. The time is a double, as the game's clock is, so that the ghost steps in the very frame
// the run stepped in.
struct RaceStep {
    double at;             // game seconds from the map's start
    std::int16_t x, y;     // the head's cell after the step
    std::uint16_t length;  // the snake's cells after the step
    std::uint8_t heading;  // the step's direction: 0 up, 1 right, 2 down, 3 left
    std::int32_t score;
};

class Race {
public:
    // The snake before its first step, tail first.
    explicit Race(std::vector<engine::Vec2i> start) : start_(std::move(start)) {}
    void addStep(double at, engine::Vec2i head, engine::Vec2i direction, int length, int score);

    // How many steps the run had taken `seconds` into the map.
    std::size_t stepsBy(double seconds) const;
    std::size_t steps() const { return steps_.size(); }
    const RaceStep& step(std::size_t i) const { return steps_[i]; }
    // The score after `n` steps, 0 before the first.
    int scoreAfter(std::size_t n) const { return n == 0 ? 0 : steps_[n - 1].score; }
    // The game time of the step after the first `n`, or -1 when the run has no more.
    double nextStepAt(std::size_t n) const { return n < steps_.size() ? steps_[n].at : -1; }
    // The snake after `n` steps, tail first: the last `length` heads, after the start body.
    std::vector<engine::Vec2i> cellsAfter(std::size_t n) const;
    // The direction of step i (counting from 0).
    engine::Vec2i headingOf(std::size_t i) const;

private:
    std::vector<engine::Vec2i> start_;
    std::vector<RaceStep> steps_;
};

// The run made ready to race by the rules library: none when it does not play (another board,
// or a run honest play cannot make).
std::shared_ptr<const Race> makeRace(const Replay& run);
// The race against `run`, made the first time and kept for as long as the same run is raced (a
// restart races it again without playing it again).
std::shared_ptr<const Race> raceFor(ReplayState& state, const Replay& run);

}  // namespace game::replay
