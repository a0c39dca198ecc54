/*
 * Builds everything larger than a primitive out of a Drawer's filled rectangles, circles,
 * triangles and text: rounded boxes, strokes, stripes, shortened lines of text and icons. The
 * shapes keep no state of their own, so a call's result depends on its arguments and the drawer
 * alone, and later fills cover earlier ones. Icons are functions in one constant table, drawn in
 * unit coordinates that a PictureBox maps onto the largest centred square of the target. A
 * PictureBook holds the pictures added at run time and searches the constant table before them.
 */
#include "drawer.h"

#include <cmath>
#include <string>
#include <vector>

namespace engine {

void Drawer::fillRoundRect(Rect rect, float radius, Color color) { composeRoundRect(*this, rect, radius, color); }

// Must keep to the primitives: a call to fillRoundRect from here would recurse without end in a
// drawer that keeps the default. The radius is used as given, so it should be at most half the
// shorter side, or the inner widths and heights go negative.
void composeRoundRect(Drawer& d, Rect r, float radius, Color c) {
    if (radius <= 0.5f) {
        d.fillRect(r, c);
        return;
    }
    // Corners first: the rectangles then cover the soft rims of the circles inside the shape.
    d.fillCircle({r.x + radius, r.y + radius}, radius, c);
    d.fillCircle({r.x + r.w - radius, r.y + radius}, radius, c);
    d.fillCircle({r.x + radius, r.y + r.h - radius}, radius, c);
    d.fillCircle({r.x + r.w - radius, r.y + r.h - radius}, radius, c);
    d.fillRect({r.x + radius, r.y, r.w - 2 * radius, r.h}, c);
    if (c.a >= 1) {
        // Opaque: one wide rectangle over the tall one, so no antialiased edge meets another
        // inside the shape (a canvas would show it as a hairline).
        d.fillRect({r.x, r.y + radius, r.w, r.h - 2 * radius}, c);
        return;
    }
    // A wide rectangle would blend a second coat over the tall one's middle, so only the strips to
    // its left and right are filled.
    d.fillRect({r.x, r.y + radius, radius, r.h - 2 * radius}, c);
    d.fillRect({r.x + r.w - radius, r.y + radius, radius, r.h - 2 * radius}, c);
}

// Multiplies the character count by a fixed share of the font size: five characters at size 20
// give 58, or 64 in bold.
float estimateTextWidth(std::string_view text, float size, bool bold) {
    // Counts characters, not bytes of UTF-8.
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character, so a three-byte ellipsis adds one to the
    // count.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return static_cast<float>(n) * size * (bold ? 0.64f : 0.58f);
}

void drawTextFitted(Drawer& d, std::string_view text, Vec2f at, float size, Color color, bool bold, float maxWidth) {
    if (d.textWidth(text, size, bold) <= maxWidth) {
        d.drawText(text, at, size, color, Align::Left, bold);
        return;
    }
    // Drop whole words (then characters) until the rest and the ellipsis fit.
    std::string cut(text);
    // Each pass shortens the text, so the loop ends: "New high score" tries "New high", then
    // "New", then "Ne". If nothing fits, the ellipsis is drawn alone, even where it is wider than
    // maxWidth.
    while (!cut.empty()) {
        const auto space = cut.find_last_of(' ');
        if (space != std::string::npos && space > 0)
            cut.erase(space);
        else
            cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        // Taking the last byte of a multi-byte character leaves its lead byte, 11xxxxxx, at the
        // end; it goes too, or the text would be broken UTF-8.
        if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0) cut.pop_back();
        if (d.textWidth(cut + "\u2026", size, bold) <= maxWidth) break;
    }
    d.drawText(cut + "\u2026", at, size, color, Align::Left, bold);
}

void drawPattern(Drawer& d, Rect r, Pattern pattern, Color c, float spacing, float width) {
    // A spacing of zero would keep the loop below from advancing; written as a negation, the test
    // turns away NaN as well.
    if (pattern == Pattern::None || !(spacing > 0) || r.w <= 0 || r.h <= 0) return;
    d.setClip(&r);
    // Lines at 45 degrees, `spacing` apart across them, each running past the rectangle's
    // corners so that the clip cuts every one cleanly.
    const float step = spacing * 1.41421356f;
    const float over = width;
    // Neighbouring lines lie `step` apart along x, which is `spacing` measured across them: 14.14
    // for a spacing of 10. Starting at -r.h lets the first lines reach the corner that a start at
    // 0 would leave bare.
    for (float k = -r.h; k < r.w + r.h; k += step) {
        fillSegment(d, {r.x + k - over, r.y + r.h + over}, {r.x + k + r.h + over, r.y - over}, width, c);
        if (pattern == Pattern::Hatch)
            fillSegment(d, {r.x + k - over, r.y - over}, {r.x + k + r.h + over, r.y + r.h + over}, width, c);
    }
    // Lifts clipping altogether: a clip that the caller had set before is not put back.
    d.setClip(nullptr);
}

void fillSegment(Drawer& d, Vec2f a, Vec2f b, float width, Color c) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // The normal below divides by the length, so a segment without one draws nothing.
    if (len <= 0) return;
    const float h = width / 2;
    // Level and upright strokes are rectangles: two triangles would leave an antialiased
    // hairline along their shared diagonal on a canvas.
    if (std::abs(dy) < 1e-4f) {
        d.fillRect({std::min(a.x, b.x), a.y - h, std::abs(dx), width}, c);
        return;
    }
    if (std::abs(dx) < 1e-4f) {
        d.fillRect({a.x - h, std::min(a.y, b.y), width, std::abs(dy)}, c);
        return;
    }
    // The normal scaled to half the width. From (0, 0) to (30, 40) with width 10, the length is 50
    // and the normal (-4, 3), so the corners at the start are (-4, 3) and (4, -3).
    const float nx = -dy / len * h, ny = dx / len * h;
    const Vec2f p1{a.x + nx, a.y + ny}, p2{a.x - nx, a.y - ny}, p3{b.x - nx, b.y - ny}, p4{b.x + nx, b.y + ny};
    d.fillTriangle(p1, p2, p3, c);
    d.fillTriangle(p1, p3, p4, c);
}

// The caps reach half the width beyond both ends. Equal ends draw nothing, not even a dot.
void fillThickLine(Drawer& d, Vec2f a, Vec2f b, float width, Color c) {
    if (a == b) return;
    fillSegment(d, a, b, width, c);
    d.fillCircle(a, width / 2, c);
    d.fillCircle(b, width / 2, c);
}

namespace {

using Box = PictureBox;

void arrow(Drawer& d, const Box& b, float angle, Color c) {
    // A chevron-headed arrow pointing up, turned by `angle` radians clockwise.
    auto rot = [&](float u, float v) {
        // Turns about the box's centre; with y down, a positive angle is clockwise. At kPi / 2 the
        // tip (0.5, 0.15) lands on (0.85, 0.5), pointing right.
        const float cu = u - 0.5f, cv = v - 0.5f;
        const float ca = std::cos(angle), sa = std::sin(angle);
        return b.p(0.5f + cu * ca - cv * sa, 0.5f + cu * sa + cv * ca);
    };
    d.fillTriangle(rot(0.5f, 0.15f), rot(0.85f, 0.55f), rot(0.15f, 0.55f), c);
    // The shaft starts inside the head, whose base is at 0.55, so no gap shows between them.
    const Vec2f a = rot(0.5f, 0.5f), e = rot(0.5f, 0.85f);
    fillThickLine(d, a, e, b.l(0.2f), c);
}

void speaker(Drawer& d, const Box& b, Color c) {
    d.fillRect({b.p(0.12f, 0.38f).x, b.p(0.12f, 0.38f).y, b.l(0.16f), b.l(0.24f)}, c);
    d.fillTriangle(b.p(0.26f, 0.38f), b.p(0.5f, 0.16f), b.p(0.5f, 0.84f), c);
    d.fillTriangle(b.p(0.26f, 0.38f), b.p(0.5f, 0.84f), b.p(0.26f, 0.62f), c);
}

// Every icon, in one table that both drawing and scene validation read. Each is drawn in the
// unit box `b`, so that adding an icon is one entry here and nothing else; the game's own
// pictures are added to an engine's PictureBook.
struct Picture {
    const char* name;
    // A plain function pointer, so an entry's lambda can't capture anything.
    PictureDraw draw;
};

constexpr float kPi = 3.14159265f;

const Picture kPictures[] = {
    {"pause",
     [](Drawer& d, const Box& b, Color c) {
         d.fillRect({b.p(0.25f, 0.2f).x, b.p(0, 0.2f).y, b.l(0.17f), b.l(0.6f)}, c);
         d.fillRect({b.p(0.58f, 0.2f).x, b.p(0, 0.2f).y, b.l(0.17f), b.l(0.6f)}, c);
     }},
    {"play",
     [](Drawer& d, const Box& b, Color c) { d.fillTriangle(b.p(0.3f, 0.18f), b.p(0.82f, 0.5f), b.p(0.3f, 0.82f), c); }},
    {"arrowUp", [](Drawer& d, const Box& b, Color c) { arrow(d, b, 0, c); }},
    {"arrowRight", [](Drawer& d, const Box& b, Color c) { arrow(d, b, kPi / 2, c); }},
    {"arrowDown", [](Drawer& d, const Box& b, Color c) { arrow(d, b, kPi, c); }},
    {"arrowLeft", [](Drawer& d, const Box& b, Color c) { arrow(d, b, -kPi / 2, c); }},
    {"musicOn",
     [](Drawer& d, const Box& b, Color c) {
         speaker(d, b, c);
         // Sound waves: two arcs drawn as short thick segments.
         for (float radius : {0.2f, 0.32f}) {
             Vec2f prev = b.p(0.5f + radius * std::cos(-0.7f), 0.5f + radius * std::sin(-0.7f));
             for (int i = 1; i <= 6; ++i) {
                 // Runs from -0.7 to 0.7 radians, opening to the right; the product is already a
                 // float, so the division by 6 loses nothing.
                 const float a = -0.7f + 1.4f * i / 6;
                 const Vec2f cur = b.p(0.5f + radius * std::cos(a), 0.5f + radius * std::sin(a));
                 fillThickLine(d, prev, cur, b.l(0.06f), c);
                 prev = cur;
             }
         }
     }},
    {"musicOff",
     [](Drawer& d, const Box& b, Color c) {
         speaker(d, b, c);
         fillThickLine(d, b.p(0.6f, 0.35f), b.p(0.86f, 0.65f), b.l(0.07f), c);
         fillThickLine(d, b.p(0.86f, 0.35f), b.p(0.6f, 0.65f), b.l(0.07f), c);
     }},
    {"joystick",
     [](Drawer& d, const Box& b, Color c) {
         d.fillCircle(b.p(0.5f, 0.5f), b.l(0.42f), {c.r, c.g, c.b, c.a * 0.35f});
         d.fillCircle(b.p(0.5f, 0.5f), b.l(0.2f), c);
     }},
    {"arrows",
     [](Drawer& d, const Box& b, Color c) {
         const float q = 0.3f;
         // An offset of 0.35 centres a box of side 0.3, and one of 0.7 puts it against the far
         // edge.
         arrow(d, {b.x + b.l(0.35f), b.y, b.l(q)}, 0, c);
         arrow(d, {b.x + b.l(0.35f), b.y + b.l(0.7f), b.l(q)}, kPi, c);
         arrow(d, {b.x, b.y + b.l(0.35f), b.l(q)}, -kPi / 2, c);
         arrow(d, {b.x + b.l(0.7f), b.y + b.l(0.35f), b.l(q)}, kPi / 2, c);
     }},
    {"settings",
     [](Drawer& d, const Box& b, Color c) {
         for (int i = 0; i < 8; ++i) {
             const float a = i * kPi / 4;
             fillThickLine(d, b.p(0.5f, 0.5f), b.p(0.5f + 0.36f * std::cos(a), 0.5f + 0.36f * std::sin(a)), b.l(0.14f),
                           c);
         }
         d.fillCircle(b.p(0.5f, 0.5f), b.l(0.27f), c);
         d.fillCircle(b.p(0.5f, 0.5f), b.l(0.1f), {0, 0, 0, 0.55f});
     }},
    {"restart",
     [](Drawer& d, const Box& b, Color c) {
         Vec2f prev = b.p(0.5f + 0.3f * std::cos(-1.2f), 0.5f + 0.3f * std::sin(-1.2f));
         for (int i = 1; i <= 14; ++i) {
             // The sweep stops 1.4 radians short of a full turn, which leaves the ring open.
             const float a = -1.2f + (2 * kPi - 1.4f) * i / 14;
             const Vec2f cur = b.p(0.5f + 0.3f * std::cos(a), 0.5f + 0.3f * std::sin(a));
             fillThickLine(d, prev, cur, b.l(0.1f), c);
             prev = cur;
         }
         // The head covers the arc's first point, near (0.61, 0.22).
         d.fillTriangle(b.p(0.55f, 0.05f), b.p(0.78f, 0.25f), b.p(0.52f, 0.38f), c);
     }},
    {"home",
     [](Drawer& d, const Box& b, Color c) {
         d.fillTriangle(b.p(0.5f, 0.12f), b.p(0.9f, 0.5f), b.p(0.1f, 0.5f), c);
         d.fillRect({b.p(0.22f, 0.48f).x, b.p(0, 0.48f).y, b.l(0.56f), b.l(0.38f)}, c);
     }},
    {"close",
     [](Drawer& d, const Box& b, Color c) {
         fillThickLine(d, b.p(0.25f, 0.25f), b.p(0.75f, 0.75f), b.l(0.12f), c);
         fillThickLine(d, b.p(0.75f, 0.25f), b.p(0.25f, 0.75f), b.l(0.12f), c);
     }},
    {"trophy",
     [](Drawer& d, const Box& b, Color c) {
         // As wide as the circle below, whose centre lies on this rectangle's lower edge, so the
         // two join into a round-bottomed cup.
         d.fillRect({b.p(0.28f, 0.15f).x, b.p(0, 0.15f).y, b.l(0.44f), b.l(0.3f)}, c);
         d.fillCircle(b.p(0.5f, 0.45f), b.l(0.22f), c);
         d.fillRect({b.p(0.45f, 0.6f).x, b.p(0, 0.6f).y, b.l(0.1f), b.l(0.18f)}, c);
         d.fillRect({b.p(0.3f, 0.78f).x, b.p(0, 0.78f).y, b.l(0.4f), b.l(0.08f)}, c);
     }},
};

}  // namespace

// The views point at string literals and stay valid for the whole run.
std::vector<std::string_view> pictureNames() {
    std::vector<std::string_view> names;
    for (const auto& p : kPictures) names.push_back(p.name);
    return names;
}

bool isKnownPicture(std::string_view name) {
    for (const auto& p : kPictures)
        if (name == p.name) return true;
    return false;
}

// A 100 x 40 rectangle gives a side of 40, moved 30 to the right.
PictureBox pictureBox(Rect r) {
    const float s = std::min(r.w, r.h);
    return {r.x + (r.w - s) / 2, r.y + (r.h - s) / 2, s};
}

void drawPicture(Drawer& d, std::string_view name, Rect r, Color c) {
    for (const auto& p : kPictures)
        if (name == p.name) return p.draw(d, pictureBox(r), c);
}

// Adding a name again replaces its function and keeps its place in the list.
void PictureBook::add(std::string_view name, PictureDraw draw) {
    for (auto& a : added_)
        if (a.name == name) {
            a.draw = draw;
            return;
        }
    added_.push_back({std::string(name), draw});
}

// The table comes first, which is why an added picture can't replace an icon. A null result means
// unknown, so a name added with a null function counts as unknown too.
PictureDraw PictureBook::find(std::string_view name) const {
    for (const auto& p : kPictures)
        if (name == p.name) return p.draw;
    for (const auto& a : added_)
        if (a.name == name) return a.draw;
    return nullptr;
}

bool PictureBook::known(std::string_view name) const { return find(name) != nullptr; }

void PictureBook::draw(Drawer& d, std::string_view name, Rect r, Color c) const {
    if (const PictureDraw draw = find(name)) draw(d, pictureBox(r), c);
}

// The added names are views into this book's own strings: use them before the next add(), which
// may move those strings.
std::vector<std::string_view> PictureBook::names() const {
    auto names = pictureNames();
    for (const auto& a : added_) names.push_back(a.name);
    return names;
}

}  // namespace engine
