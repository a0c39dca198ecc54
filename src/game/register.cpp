#include "game/register.h"

#include "game/gameplay/map_controller.h"
#include "game/scoring/score_label.h"

namespace game {

void registerBehaviours() {
    static bool done = false;
    if (done) return;
    done = true;
    registerGameplay();
    registerScoring();
}

std::unique_ptr<engine::AdService> makeAdService(bool, bool) { return std::make_unique<engine::NullAdService>(); }

void prepare(engine::Engine&) {}

}  // namespace game
