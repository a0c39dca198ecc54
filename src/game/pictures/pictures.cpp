#include "game/pictures/pictures.h"

namespace game {

namespace {

using engine::Color;
using engine::Drawer;
using engine::PictureBox;
using engine::Vec2f;

// Two eyes looking along (dx, dy) in picture units, y down.
void eyes(Drawer& d, const PictureBox& b, float dx, float dy) {
    // The eyes sit side by side across the middle of the head, so the pair is centred on it
    // whichever way it looks; the pupils look along the direction.
    const float fx = 0.5f, fy = 0.5f;
    const float sx = dy != 0 ? 0.2f : 0, sy = dx != 0 ? 0.2f : 0;
    for (float side : {-1.0f, 1.0f}) {
        const Vec2f c = b.p(fx + side * sx, fy + side * sy);
        // A black rim keeps the eyes readable on a white or yellow snake; nothing else on the
        // board is quite black, so the eyes also tell a screenshot where the head is.
        d.fillCircle(c, b.l(0.17f), {0, 0, 0, 1});
        d.fillCircle(c, b.l(0.13f), {1, 1, 1, 1});
        d.fillCircle({c.x + dx * b.l(0.055f), c.y + dy * b.l(0.055f)}, b.l(0.075f), {0, 0, 0, 1});
    }
}

struct Picture {
    const char* name;
    engine::PictureDraw draw;
};

const Picture kPictures[] = {
    {"leaf",
     [](Drawer& d, const PictureBox& b, Color) {
         // A stem and a leaf on top of a round fruit.
         fillThickLine(d, b.p(0.5f, 0.28f), b.p(0.56f, 0.06f), b.l(0.08f), {0.45f, 0.28f, 0.12f, 1});
         d.fillTriangle(b.p(0.56f, 0.14f), b.p(0.86f, 0.02f), b.p(0.74f, 0.22f), {0.2f, 0.75f, 0.25f, 1});
         d.fillCircle(b.p(0.36f, 0.36f), b.l(0.08f), {1, 1, 1, 0.55f});
     }},
    {"rainbow",
     [](Drawer& d, const PictureBox& b, Color) {
         for (int i = 0; i < 6; ++i) d.fillCircle(b.p(0.5f, 0.5f), b.l(0.5f - i * 0.075f), kRainbowColours[i]);
         d.fillCircle(b.p(0.5f, 0.5f), b.l(0.08f), {1, 1, 1, 1});
     }},
    {"eyesUp", [](Drawer& d, const PictureBox& b, Color) { eyes(d, b, 0, -1); }},
    {"eyesDown", [](Drawer& d, const PictureBox& b, Color) { eyes(d, b, 0, 1); }},
    {"eyesLeft", [](Drawer& d, const PictureBox& b, Color) { eyes(d, b, -1, 0); }},
    {"eyesRight", [](Drawer& d, const PictureBox& b, Color) { eyes(d, b, 1, 0); }},
};

}  // namespace

const char* eyesPicture(engine::Vec2i direction) {
    if (direction == engine::Vec2i{0, -1}) return "eyesDown";
    if (direction == engine::Vec2i{-1, 0}) return "eyesLeft";
    if (direction == engine::Vec2i{1, 0}) return "eyesRight";
    return "eyesUp";
}

void addPictures(engine::PictureBook& book) {
    for (const auto& p : kPictures) book.add(p.name, p.draw);
}

}  // namespace game
