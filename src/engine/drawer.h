// The drawing surface a platform gives the engine: a few filled primitives and text, in
// canvas pixels (top-left origin, y down). Everything the game shows is built from these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "object.h"
#include "retained_drawing.h"
#include "types.h"

namespace engine {

// The largest a visual may be drawn, in canvas pixels: a few canvases across (the canvas is
// at most 720 x 1680). Scenes are refused beyond it; a drawer keeps no picture larger than the
// canvas, whatever it is asked to draw.
inline constexpr float kMaxDrawnPixels = 8192;
// The largest font size in canvas pixels: the countdown's digit, the largest text, is 150.
inline constexpr float kMaxTextPixels = 1024;

// A width close to DejaVu Sans's for drawers that measure nothing.
float estimateTextWidth(std::string_view text, float size, bool bold);

class Drawer {
public:
    virtual ~Drawer() = default;
    virtual void clear(Color color) = 0;
    virtual void fillRect(Rect rect, Color color) = 0;
    virtual void fillCircle(Vec2f centre, float radius, Color color) = 0;
    virtual void fillTriangle(Vec2f a, Vec2f b, Vec2f c, Color color) = 0;
    // Draws one line of text with its vertical centre at y; x is its left edge, centre or
    // right edge as `align` says. `size` is the font's pixel height.
    virtual void drawText(std::string_view text, Vec2f at, float size, Color color, Align align, bool bold) = 0;
    // Limits drawing to `rect` until the next call; nullptr draws everywhere again. A snake
    // gliding over a wrapping edge leaves the board on one side and enters on the other.
    virtual void setClip(const Rect* rect) = 0;
    // The width `drawText` would give, so a line can be cut before what stands beside it.
    virtual float textWidth(std::string_view text, float size, bool bold) = 0;
    // A rectangle with rounded corners; by default four circles and three rectangles. A
    // drawer that can keep the whole shape as one picture does so.
    virtual void fillRoundRect(Rect rect, float radius, Color color);

    // The size of one of the drawer's pixels in canvas pixels: how far a soft rim reaches.
    virtual float pixelSize() const { return 1; }
    // Its layers, when it can keep pictures (retained_drawing.h); none by default.
    virtual LayerKeeper* layerKeeper() { return nullptr; }
};

// Draws nothing: the headless runs and the tests.
class NullDrawer : public Drawer {
public:
    void clear(Color) override {}
    void fillRect(Rect, Color) override {}
    void fillCircle(Vec2f, float, Color) override {}
    void fillTriangle(Vec2f, Vec2f, Vec2f, Color) override {}
    void drawText(std::string_view, Vec2f, float, Color, Align, bool) override {}
    void setClip(const Rect*) override {}
    float textWidth(std::string_view text, float size, bool bold) override {
        return estimateTextWidth(text, size, bold);
    }
};

// Shapes composed from the primitives.
inline void fillRoundRect(Drawer& d, Rect r, float radius, Color color) { d.fillRoundRect(r, radius, color); }
void composeRoundRect(Drawer& d, Rect r, float radius, Color color);
void fillThickLine(Drawer& d, Vec2f a, Vec2f b, float width, Color color);
// The same without the round caps.
void fillSegment(Drawer& d, Vec2f a, Vec2f b, float width, Color color);
// Diagonal stripes `spacing` apart (and the other way as well for Hatch) over `r`, clipped to it.
void drawPattern(Drawer& d, Rect r, Pattern pattern, Color color, float spacing, float width);
// Draws `text` left-aligned at `at`, cut with an ellipsis where it would pass `maxWidth`.
void drawTextFitted(Drawer& d, std::string_view text, Vec2f at, float size, Color color, bool bold, float maxWidth);

// A picture is drawn in a unit box (0..1 both ways, y down) mapped onto a square.
struct PictureBox {
    float x, y, s;
    Vec2f p(float u, float v) const { return {x + u * s, y + v * s}; }
    float l(float u) const { return u * s; }
};
// The largest square centred in `r`.
PictureBox pictureBox(Rect r);
using PictureDraw = void (*)(Drawer& d, const PictureBox& b, Color c);

// The engine's named pictures (icons), drawn to fit `r`.
void drawPicture(Drawer& d, std::string_view name, Rect r, Color color);
bool isKnownPicture(std::string_view name);
std::vector<std::string_view> pictureNames();

// The pictures an engine's objects may name: its own icons and those the game adds.
class PictureBook {
public:
    // A picture of the game's; an icon of the same name stays the one drawn.
    void add(std::string_view name, PictureDraw draw);
    bool known(std::string_view name) const;
    // Draws the named picture to fit `r`; an unknown name draws nothing.
    void draw(Drawer& d, std::string_view name, Rect r, Color color) const;
    // The icons', then the added pictures' names.
    std::vector<std::string_view> names() const;

private:
    PictureDraw find(std::string_view name) const;
    struct Added {
        std::string name;
        PictureDraw draw;
    };
    std::vector<Added> added_;
};

}  // namespace engine
