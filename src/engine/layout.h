// Where the user interface and the world stand on a canvas of any shape: a scene file is laid
// out for the 720 x 1280 portrait canvas, and the layout moves it to fit the screen it is on.
#pragma once

#include "object.h"
#include "scene.h"
#include "types.h"

namespace engine {

// Where a screen of this canvas puts things: the world's part (the board) and, in landscape,
// the column the portrait controls stand in. The game decides; the engine places by it.
struct ScreenLayout {
    bool landscape = false;
    Rect board;
    Rect column;
};
using ScreenLayoutRule = ScreenLayout (*)(Vec2i canvas);
// Until a game says otherwise: the world and the controls share the whole screen.
ScreenLayout wholeScreen(Vec2i canvas);

// Lays the scene out on `canvas` from the places its file gave (kept at the first call), so
// that it can follow the screen as often as the screen changes shape. `designHeight` is the
// portrait height the file was laid out for: a taller canvas moves the objects by their anchors.
// `screen` is the layout of that canvas.
void layOutScene(Scene& scene, Vec2i canvas, int designHeight, const ScreenLayout& screen);

}  // namespace engine
