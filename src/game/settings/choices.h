// The two stored choices beside the switches: the steering (joystick or arrow buttons) and the
// music. The settings screen shows and changes them; the program applies them when it starts.
#pragma once

#include "engine/engine.h"

namespace game {

// The stored keys of the two choices.
inline constexpr const char* kControllerKey = "isController";  // 1 joystick, 0 arrow buttons
inline constexpr const char* kMutedKey = "isMuted";            // 1 muted, 0 music on

// Reads the stored steering into the game state's `steering`: 0 and 1 set the flag to match;
// any other stored value (never written by the game) is kept as it is. True when the value
// named one of the two options.
bool restoreSteering(engine::Engine& e);
// 1 mutes, 0 plays; anything else leaves `isMuted` where it was.
void restoreMuted(int stored, bool& isMuted);

// Applies the stored steering choice and music switch when the program starts, the way the
// settings screen's start would, so they hold before that screen is ever opened. Writes
// nothing to the store.
void applyStoredChoices(engine::Engine& e);

}  // namespace game
