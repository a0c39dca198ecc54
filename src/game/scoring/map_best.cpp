/*
 * Builds the store keys of a map's bests and guards each write with a read of the same key, so a
 * lower or equal score never replaces a usable best.
 */
#include "game/scoring/map_best.h"

namespace game {

std::string MapBest::scoreKey(const MapRow& map, bool relaxed) {
    // The relaxed rules' best sits beside the classic key, never under it.
    return std::string(map.highScoreKey) + (relaxed ? "Relaxed" : "");
}

bool MapBest::holdsScore(const std::string& key) {
    for (const auto& row : kMaps)
        if (key == scoreKey(row, false) || key == scoreKey(row, true)) return true;
    return false;
}

// Searching back from position 0 can match only there, so this is a prefix test.
bool MapBest::holdsRun(const std::string& key) { return key.rfind(replay::bestRunKey(""), 0) == 0; }

bool MapBest::anyScoreStored(const engine::Store& store) {
    for (const auto& row : kMaps)
        if (store.get(scoreKey(row, false))) return true;
    return false;
}

int MapBest::score() const { return store_.get(scoreKey(map_, relaxed_), kNoScore); }

bool MapBest::raise(int score) {
    // With nothing stored score() gives 10, so 10 is refused and 11 is the first score written.
    if (score <= this->score()) return false;
    store_.set(scoreKey(map_, relaxed_), score);
    return true;
}

std::optional<replay::Replay> MapBest::run(std::uint64_t fingerprint, const replay::LogLine& log) const {
    // A relaxed game reads the classic run too, and finds it of another board.
    return replay::bestRun(store_, map_.className, fingerprint, log);
}

bool MapBest::keep(const replay::Replay& game, const std::string& code) {
    if (!game.over || game.relaxed || game.map != map_.className || code.size() > replay::kMaxCodeChars) return false;
    const auto best = run(game.fingerprint, nullptr);
    // With no usable run the scores are not compared, and the code overwrites whatever text the
    // key held.
    if (best && best->score >= game.score) return false;
    store_.setText(replay::bestRunKey(map_.className), code);
    return true;
}

}  // namespace game
