#include "game/store_rules.h"

#include "game/maps.h"
#include "game/replay/best_run.h"
#include "game/replay/replay_code.h"
#include "game/scoring/score_label.h"

namespace game {

namespace {

bool holdsHighScore(const std::string& key) {
    for (const auto& row : kMaps)
        if (key == row.highScoreKey || key == relaxedHighScoreKey(row)) return true;
    return false;
}

bool holdsBestRun(const std::string& key) { return key.rfind(replay::bestRunKey(""), 0) == 0; }

// Both texts passed the store's check of best runs; one that still does not decode loses.
bool betterRun(const std::string&, const std::string& mine, const std::string& stored) {
    const auto a = replay::decode(mine).replay, b = replay::decode(stored).replay;
    if (!a || !b) return a.has_value();
    // A run of another board is no rival: the copy that just played its board keeps its own.
    if (a->board != b->board || a->fingerprint != b->fingerprint) return true;
    return a->score > b->score;
}

}  // namespace

engine::Store::MergeRule storedMergeRule() {
    engine::Store::MergeRule rule;
    rule.holdsBest = [](const std::string& key) { return holdsHighScore(key) || holdsBestRun(key); };
    rule.betterText = betterRun;
    return rule;
}

}  // namespace game
