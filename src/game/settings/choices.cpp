#include "game/settings/choices.h"

#include "game/game_state.h"

namespace game {

bool restoreSteering(engine::Engine& e) {
    controllerSelect& choice = gameState(e).steering;
    choice.controllerX = e.store().get(kControllerKey, 0);
    if (choice.controllerX == 0)
        choice.controller = false;
    else if (choice.controllerX == 1)
        choice.controller = true;
    else
        return false;
    return true;
}

void restoreMuted(int stored, bool& isMuted) {
    if (stored == 1)
        isMuted = true;
    else if (stored == 0)
        isMuted = false;
}

void applyStoredChoices(engine::Engine& e) {
    restoreSteering(e);
    // The screen's own switch starts off, so an unknown stored value means music on.
    bool isMuted = false;
    restoreMuted(e.store().get(kMutedKey, 0), isMuted);
    e.audio().setPaused(isMuted);
}

}  // namespace game
