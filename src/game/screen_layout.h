// Where a play screen puts the board and the controls: in portrait the board between the bars;
// in landscape the board in a square on the left and the controls in the column beside it.
#pragma once

#include "engine/layout.h"

namespace game {

engine::ScreenLayout screenLayout(engine::Vec2i canvas);

}  // namespace game
