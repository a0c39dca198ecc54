// The menus and settings subsystem: the main menu, the settings screen and the menu's
// demonstration snake.
#pragma once

namespace engine {
class BehaviourRegistry;
}  // namespace engine

namespace game {
void registerMenus(engine::BehaviourRegistry& registry);
}  // namespace game
