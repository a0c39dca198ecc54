// A recorded game played again by the rules alone: the recorded direction of every step, the
// recorded rainbow expiries, and the game time of each step as the game's own tick gives it.
// What honest play cannot produce is refused with a one-line reason.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "game/rules/rules.h"

namespace game::rules {

// The real app never takes a frame longer than a tenth of a second; a quarter of a second covers
// a device drawing four frames a second. A real-time wait is seen at most one frame late at its
// start (the frame after the step that drew it) and one at its end.
inline constexpr double kFrameSlackSeconds = 0.25;

struct Recording {
    std::span<const Cell> steps;              // the direction of every step
    std::span<const std::uint32_t> expiries;  // step counts after which the rainbow ran out
    bool claimsOver = false;
    int claimedScore = 0;
};

struct Outcome {
    std::string refused;  // one line when the recording is not one honest play can make
    int score = 0;
    int length = 0;
    long steps = 0;
    double gameSeconds = 0;
    bool over = false;
    std::uint32_t finalHash = 0;
};

// Told after every step: the game and the step's game time from the start.
using StepSeen = std::function<void(const Game&, double)>;

// Plays `rec` on `config` from `seed`. The game time follows the tick exactly as the game keeps
// it when every step gets a frame of its own: the rate each wait is made with is the one the
// score had before the step that ends it, so a game played at any frame rate takes at least as
// long in game time as this measures, and a rainbow fruit's drawn wait bounds it.
Outcome play(const Config& config, std::uint64_t seed, const Recording& rec, const StepSeen& onStep = {});

}  // namespace game::rules
