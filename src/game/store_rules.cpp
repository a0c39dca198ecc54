#include "game/store_rules.h"

#include "game/replay/replay_code.h"
#include "game/scoring/map_best.h"

namespace game {

namespace {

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
    rule.holdsBest = [](const std::string& key) { return MapBest::holdsScore(key) || MapBest::holdsRun(key); };
    rule.betterText = betterRun;
    return rule;
}

}  // namespace game
