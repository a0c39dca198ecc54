#include "game/online/rank_label.h"

#include "engine/engine.h"
#include "game/game_state.h"

namespace game::online {

void RankLabel::update() {
    auto& v = gameObject().visual;
    if (!v) return;
    const auto& o = gameState(engine()).online;
    // The line is the last run's; a replay played back has none of its own.
    const std::string& line = gameState(engine()).replay.playingBack ? std::string() : o.rankLine;
    if (v->text != line) v->text = line;
}

#if SNAKE_TRACE
void RankLabel::trace(nlohmann::json& frame) const {
    const auto& v = gameObject().visual;
    frame["onlineRank"] = v && gameObject().activeInHierarchy() ? v->text : std::string();
}
#endif

void registerRankLabel(engine::BehaviourRegistry& registry) {
    registry.add("OnlineRank", [] { return std::make_unique<RankLabel>(); });
}

}  // namespace game::online
