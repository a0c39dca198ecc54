// The game's own pictures, beside the engine's icons: the snake's eyes, the fruit's leaf and the
// rainbow fruit, named by the scenes' objects and drawn by the snake's view.
#pragma once

#include "engine/drawer.h"
#include "engine/types.h"

namespace game {

// The rainbow fruit's colours, outside in, which its sparks fly in as well.
inline constexpr engine::Color kRainbowColours[] = {{1, 0.2f, 0.2f, 1},     {1, 0.6f, 0.1f, 1}, {1, 0.95f, 0.2f, 1},
                                                    {0.2f, 0.85f, 0.3f, 1}, {0.2f, 0.6f, 1, 1}, {0.65f, 0.3f, 1, 1}};

// The picture of the eyes of a head moving along `direction` (up the board is +y).
const char* eyesPicture(engine::Vec2i direction);

// Adds the game's pictures to an engine's, before its first scene loads.
void addPictures(engine::PictureBook& book);

}  // namespace game
