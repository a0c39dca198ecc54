// The menus mark a chosen button by the highlight material it wears; without one it falls back
// to its own colour.
#pragma once

#include "engine/engine.h"

namespace game {

// Puts `highlight` on the button, or takes any off with nullptr; a missing button or one that
// draws nothing is left alone.
inline void setMaterial(engine::GameObject* button, engine::Material* highlight) {
    if (button && button->visual) button->visual->material = highlight;
}

}  // namespace game
