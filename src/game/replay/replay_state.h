// What the replays keep per engine: the game to play back at the next map start, the last
// game recorded, and who is told when a game ends or a step is taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/replay/hook.h"
#include "game/replay/race.h"
#include "game/replay/replay_code.h"
#include "game/rules/rules.h"

namespace game {
class MapController;
}

namespace game::replay {

struct Playback {
    Replay replay;
    bool atEnd = false;   // opens on the game-over card of its end, as after leaving a watch
    bool shared = false;  // came from a link: the map is offered to play
    // The card this run was opened from, where leaving it returns (the map's best run is
    // watched from another game's card); none: its own end.
    std::optional<Replay> backTo{};
    bool backShared = false;
    bool best = false;  // the map's best run, opened with WATCH BEST
};

// Whose run a replay is, as its tag says while it plays.
inline const char* whoseRun(const Playback& p) {
    if (p.shared) return "A SHARED RUN";
    return p.best ? "YOUR BEST" : "THIS GAME";
}

// What sharing a run showed the player: a line to read (the link was copied, the file saved) and,
// where the link went to the clipboard in a browser, its QR code to scan.
struct Shared {
    std::string note;
    int qrSize = 0;          // modules a side; 0: no QR code
    std::string qrModules;   // qrSize * qrSize of '0' and '1', row by row from the top
    bool qrTooLong = false;  // the link is longer than any QR code holds, which the panel says
};

struct ReplayState {
    // The next start of the replay's map plays it back instead of a new game.
    std::optional<Playback> pending;
    // Whether the map now running plays a replay back (its score is then no record).
    bool playingBack = false;
    // The played-back game has run out of steps or is over.
    bool playbackEnded = false;
    // Why the last replay asked for was not played (another board, another map).
    std::string refused;
    // The last game that ended, and its code.
    std::optional<Replay> lastGame;
    std::string lastCode;
    // Told the code of every game that ends.
    std::function<void(const std::string&)> onGameRecorded;
    // Told when the player shares a game: the line to say and the replay's code. The platform
    // makes the link and hands both to its share sheet or clipboard.
    std::function<Shared(const std::string& line, const std::string& code)> onShare;
    // What the last share showed, while its panel is up.
    Shared shared;
    // Told after every step of a game, played back or not.
    Hook<const MapController&> onStep;
    // The run raced last and its race, kept across restarts; see raceFor.
    std::optional<Replay> racedRun;
    std::shared_ptr<const Race> race;
    // Points ahead of (or behind) the raced run, while a race is shown.
    std::optional<int> pace;

    // The seed of each new game in turn: the engine's own seed first, so that the first game of
    // a run with --seed N is that seed's game, then a fixed sequence drawn from it.
    std::uint64_t nextGameSeed(std::uint64_t engineSeed) {
        if (gamesStarted_++ == 0) return engineSeed;
        // Neighbouring inputs give unrelated seeds: splitmix64's stream from the engine's seed.
        return rules::splitmix64(engineSeed + 0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(gamesStarted_ - 1));
    }

private:
    int gamesStarted_ = 0;
};

}  // namespace game::replay
