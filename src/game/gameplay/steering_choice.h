// The player's steering choice, class-wide values of the settings screen: every map reads
// them when its scene starts. They hold the arrow buttons until something sets them.
#pragma once

namespace game {

struct controllerSelect {                   // NOLINT(readability-identifier-naming): the game's own name
    static inline int controllerX = 0;      // 1 joystick, 0 arrow buttons
    static inline bool controller = false;  // true for the joystick
};

}  // namespace game
