#include "game/menus/menus.h"

#include <memory>

#include "game/menus/first_game_hint.h"
#include "game/menus/main_snake.h"
#include "game/menus/map_select.h"
#include "game/menus/settings_screen.h"

namespace game {

void registerMenus() {
    auto& r = engine::BehaviourRegistry::instance();
    r.add("MapSelect", [] { return std::make_unique<MapSelect>(); });
    r.add("controllerSelect", [] { return std::make_unique<SettingsScreen>(); });
    r.add("MainSnake", [] { return std::make_unique<MainSnake>(); });
    registerFirstGameHint();
}

}  // namespace game
