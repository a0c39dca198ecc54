// The menus and settings subsystem: the main menu, the settings screen and the menu's
// demonstration snake.
#pragma once

namespace game {
void registerMenus();
}  // namespace game
