// Replaying a code: the rules library plays its moves again, with every claim checked and no
// engine or scene file in the way. The command line's --verify, the page's replay check, the
// replay corpus and a leaderboard server all go through here. The engine's own playback, as
// WATCH plays a run, stays beside it for the benchmark and the test that both agree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/replay/race.h"
#include "game/replay/replay_code.h"
#include "game/rules/rules.h"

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

// Plays the replay by the rules alone, on its map's shipped configuration: the same result
// whatever the frame rate it was played at. `error` says why it was refused. Safe to call from
// several threads at once.
Verified verifyReplay(const game::replay::Replay& replay, bool keepStepHashes = false,
                      const game::rules::Config* config = nullptr);
// The rules' configuration of a map as the scenes under `scenesDir` give it (read once, on an
// engine of its own), or none with the reason in `why`.
std::optional<game::rules::Config> sceneConfig(const std::string& mapClass, const std::filesystem::path& scenesDir,
                                               std::string& why);
// The same on the configuration the scenes under `scenesDir` give (read once), or on the shipped
// one when it is empty.
Verified verifyReplayOn(const game::replay::Replay& replay, const std::filesystem::path& scenesDir);
// Decodes and plays; a code that does not decode gives its reason as the error.
Verified verifyCode(const std::string& code, bool keepStepHashes = false);
// The same replay played back on an engine with the scenes under `scenesDir`, one frame per
// step, as the game's own WATCH plays it (its ad-free folder first for a replay of that edition).
Verified verifyOnEngine(const game::replay::Replay& replay, const std::filesystem::path& scenesDir,
                        bool keepStepHashes = false);
// The one JSON line of --verify: map, score, length, steps, gameSeconds, over, rules.
std::string verifiedJson(const Verified& v);
// The same with the error, if any, and the hash of every step as eight hex digits each: what
// the replay corpus holds, and what the browser build gives its tests.
std::string verifiedDetailJson(const Verified& v);
std::string hexHashes(const std::vector<std::uint32_t>& hashes);

}  // namespace app
