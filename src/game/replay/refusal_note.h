// Why a replay opened from outside the game (a link, a file) is not played, said on the main
// menu that opens instead of its map.
#pragma once

#include <string>

#include "engine/engine.h"

namespace game::replay {

// Puts the note over the loaded screen's interface: a title and `why` in one plain line. The note
// goes with the screen. Nothing is shown on a screen without an interface.
void showRefusal(engine::Engine& e, const std::string& why);

}  // namespace game::replay
