// The game-over card's line of the leaderboard: what became of this game's run (sending, kept
// for later, its rank once the server has answered), blank for a game on no ticket.
#pragma once

#include "engine/behaviour.h"

namespace game::online {

class RankLabel : public engine::Behaviour {
public:
    void update() override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif
};

void registerRankLabel(engine::BehaviourRegistry& registry);

}  // namespace game::online
