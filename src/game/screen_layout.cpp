#include "game/screen_layout.h"

namespace game {

engine::ScreenLayout screenLayout(engine::Vec2i canvas) {
    engine::ScreenLayout l;
    l.landscape = canvas.x > canvas.y;
    const auto w = static_cast<float>(canvas.x), h = static_cast<float>(canvas.y);
    // In landscape the board takes a square as tall as the screen on the left; the score,
    // the pause button, the steering and the banner stand in the column beside it.
    l.board = l.landscape ? engine::Rect{0, 0, h, h} : engine::Rect{0, 0, w, h};
    l.column = l.landscape ? engine::Rect{h, 0, w - h, h} : engine::Rect{0, 0, w, h};
    return l;
}

}  // namespace game
