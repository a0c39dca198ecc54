/*
 * Ties the names "MapSelect", "controllerSelect" and "MainSnake" to factories for the menu
 * behaviours, and leaves the first-game note to register itself under its own name.
 */
#include "game/menus/menus.h"

#include <memory>

#include "game/menus/first_game_hint.h"
#include "game/menus/main_snake.h"
#include "game/menus/map_select.h"
#include "game/menus/settings_screen.h"

namespace game {

void registerMenus(engine::BehaviourRegistry& registry) {
    registry.add("MapSelect", [] { return std::make_unique<MapSelect>(); });
    registry.add("controllerSelect", [] { return std::make_unique<SettingsScreen>(); });
    registry.add("MainSnake", [] { return std::make_unique<MainSnake>(); });
    registerFirstGameHint(registry);
}

}  // namespace game
