// Replaying a code headless, as fast as it goes: the rules run again on an engine of their own,
// with nothing drawn or heard. The command line's --verify, the page's replay check and the
// replay corpus all go through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/replay/race.h"
#include "game/replay/replay_code.h"

namespace game {
class MapController;
}

namespace app {

// Everything a step decides: the snake, the fruit, the rainbow, the score and the growth.
std::uint32_t stateHash(const game::MapController& m);

struct Verified {
    std::string error;  // one line when the replay could not be played
    std::string map;
    int score = 0;
    int length = 0;
    long steps = 0;
    double gameSeconds = 0;
    bool over = false;
    int rules = game::replay::kRulesVersion;
    std::uint32_t finalHash = 0;            // the state after the last step
    std::vector<std::uint32_t> stepHashes;  // the state after every step, when asked
};

// Plays the replay on the scenes under `scenesDir` (its ad-free folder first for a replay of that
// edition), one frame per step, so the result is the same whatever the frame rate it was played at.
Verified verifyReplay(const game::replay::Replay& replay, const std::filesystem::path& scenesDir,
                      bool keepStepHashes = false);
// The run made ready to race, played on the scenes of `sceneDirs` (searched in order, as the
// game's own are): none when it does not play there.
std::shared_ptr<const game::replay::Race> raceOf(const game::replay::Replay& run,
                                                 std::vector<std::filesystem::path> sceneDirs);
// Decodes and plays; a code that does not decode gives its reason as the error.
Verified verifyCode(const std::string& code, const std::filesystem::path& scenesDir, bool keepStepHashes = false);
// The one JSON line of --verify: map, score, length, steps, gameSeconds, over, rules.
std::string verifiedJson(const Verified& v);
// The same with the error, if any, and the hash of every step as eight hex digits each: what
// the replay corpus holds, and what the browser build gives its tests.
std::string verifiedDetailJson(const Verified& v);
std::string hexHashes(const std::vector<std::uint32_t>& hashes);

}  // namespace app
