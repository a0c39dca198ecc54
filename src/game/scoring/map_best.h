// A map's best under one set of rules, classic or relaxed: its high score, raised the moment a
// game passes it, and its best run, kept when a game that beat it ends. The two are read and
// written here and nowhere else, under the keys every build has used, so a store written by
// this build opens in an older one with the same bests, and the other way round:
//   the high score   an integer under the row's highScoreKey, "Relaxed" after it for the relaxed rules
//   the best run     a replay code under "bestRun.<map class>", of the classic rules only
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/store.h"
#include "game/maps.h"
#include "game/replay/best_run.h"

namespace game {

class MapBest {
public:
    // What a map's high score reads before any game set one.
    static constexpr int kNoScore = 10;

    MapBest(engine::Store& store, const MapRow& map, bool relaxed) : store_(store), map_(map), relaxed_(relaxed) {}

    int score() const;
    // Stores `score` as the high score when it beats the stored one; whether it did.
    bool raise(int score);

    // The best run usable on the board of this rules fingerprint, or none; `log` hears why a
    // stored run is not used (a relaxed game's board is never the classic run's).
    std::optional<replay::Replay> run(std::uint64_t fingerprint, const replay::LogLine& log) const;
    // Keeps a recorded game of the classic rules that has ended as the best run when it scores
    // more than the stored one, or none is usable on its board; a tie keeps the run that got there first. `code` is
    // the game's code; one too long to read back is not kept. Returns whether it was.
    bool keep(const replay::Replay& game, const std::string& code);

    static std::string scoreKey(const MapRow& map, bool relaxed);
    // Whether a stored key holds a map's high score, or its best run.
    static bool holdsScore(const std::string& key);
    static bool holdsRun(const std::string& key);
    // Whether any map's classic high score has been stored: a player who has finished a game.
    static bool anyScoreStored(const engine::Store& store);

private:
    engine::Store& store_;
    const MapRow& map_;
    bool relaxed_;
};

}  // namespace game
