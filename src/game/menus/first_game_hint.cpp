/*
 * Decides in the first update whether to put a one-time note in front of the player, and does so
 * only for a live game with nothing stored. The two lines of text are filled in from the steering
 * choice and the map's variant before the card is activated. The shown key is then stored and a
 * task takes the card away again.
 */
#include "game/menus/first_game_hint.h"

#include "engine/fields.h"
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"
#include "game/scoring/map_best.h"

namespace game {

void FirstGameHint::describe(engine::Fields& f) {
    f.field("snake", snake);
    f.field("card", card);
    f.field("controls", controls);
    f.field("danger", danger);
}

bool FirstGameHint::newPlayer() const {
    // Nothing stored yet: no note shown before and no map's best kept.
    const auto& store = engine().store();
    // Tests that a value exists, not what it is, so even a stored 0 counts as shown.
    if (store.get(kShownKey)) return false;
    return !MapBest::anyScoreStored(store);
}

void FirstGameHint::update() {
    if (decided_) return;
    // Set ahead of the early returns, so a refusal is as final as a showing.
    decided_ = true;
    const auto* map = snake ? snake->getBehaviour<MapController>() : nullptr;
    // Decided in the first frame, once the map has chosen to record or to play back.
    if (!map || map->playingBack() || !newPlayer()) return;
    if (controls && controls->visual)
        controls->visual->text = gameState(engine()).steering.controllerX == 1 ? "DRAG THE JOYSTICK OR SWIPE TO STEER"
                                                                               : "TAP THE ARROWS OR SWIPE TO STEER";
    if (danger && danger->visual) {
        const MapRow& row = map->variant();
        danger->visual->text = row.edge == EdgeRule::Wrap ? "EDGES WRAP: ONLY BITING YOUR TAIL KILLS"
                               : row.walls                ? "RED EDGES, WALLS AND YOUR TAIL KILL"
                                                          : "THE RED EDGES AND YOUR TAIL KILL";
    }
    // With no card nothing is stored, so the note stays due for a later game.
    if (!card) return;
    card->setActive(true);
    engine().store().set(kShownKey, 1);
    startTask(goAway());
}

// Started only after update() has found a card, hence no check here.
engine::Task FirstGameHint::goAway() {
    co_await engine::waitReal(kSeconds);
    card->setActive(false);
}

void registerFirstGameHint(engine::BehaviourRegistry& registry) {
    registry.add("FirstGameHint", [] { return std::make_unique<FirstGameHint>(); });
}

}  // namespace game
