#include "layout.h"

#include <algorithm>
#include <functional>

namespace engine {

ScreenLayout wholeScreen(Vec2i canvas) {
    const Rect all{0, 0, static_cast<float>(canvas.x), static_cast<float>(canvas.y)};
    return {canvas.x > canvas.y, all, all};
}

namespace {

// The canvas a scene's own landscape places are given for.
constexpr Vec2f kLandscapeDesign{static_cast<float>(kDesignCanvas.y), static_cast<float>(kDesignCanvas.x)};

// The sizes every placement reads: the design canvas the file was laid out for and this one.
struct Sizes {
    float designW, designH, canvasW, canvasH;
};

// The layout places the children of the user interface's roots; what they hold follows them.
void forEachUiChild(Scene& scene, const std::function<void(GameObject&)>& fn) {
    for (auto& root : scene.roots)
        if (root->ui)
            for (const auto& c : root->children()) fn(*c);
}

// Keeps the places the scene file gives to the user interface, so the layout can follow a
// screen that changes shape as often as it does.
void keepDesign(GameObject& o) {
    o.design = GameObject::Design{o.localPosition, o.scale, o.visual ? o.visual->size : Vec2f{}};
    for (const auto& c : o.children()) keepDesign(*c);
}

void keepDesignOnce(Scene& scene) {
    if (scene.designKept) return;
    scene.designCamera = scene.camera;
    forEachUiChild(scene, keepDesign);
    scene.designKept = true;
}

// Puts an object and what it holds back where the scene file has them, with the children's
// places k times as far from it (an object scaled by k keeps its picture whole).
void restoreDesign(GameObject& o, float k) {
    if (!o.design) return;
    o.scale = o.design->scale;
    if (o.visual) o.visual->size = o.design->size;
    for (const auto& c : o.children()) {
        if (!c->design) continue;
        const Vec3f p = c->design->position;
        c->localPosition = {p.x * k, p.y * k, p.z};
        restoreDesign(*c, k);
    }
}

// How far above and below its place an object and what it holds reach, in design pixels.
void verticalReach(const GameObject& o, float y, float& top, float& bottom) {
    if (!o.design) return;
    if (o.visual && o.design->size.y > 0) {
        top = std::min(top, y - o.design->size.y / 2);
        bottom = std::max(bottom, y + o.design->size.y / 2);
    }
    for (const auto& c : o.children()) verticalReach(*c, y + (c->design ? c->design->position.y : 0), top, bottom);
}

bool hasWorld(const Scene& scene) {
    bool found = false;
    std::function<void(const GameObject&)> look = [&](const GameObject& o) {
        if (o.visual && o.visual->shape != Shape::None) found = true;
        for (const auto& c : o.children()) look(*c);
    };
    for (const auto& root : scene.roots)
        if (!root->ui) look(*root);
    return found;
}

// Portrait, `extra` pixels taller than the design: each object moves by its anchor, and
// children keep their place relative to an anchored parent.
void shiftByAnchor(GameObject& o, float extra) {
    switch (o.anchor) {
        case Anchor::Top:
            break;
        case Anchor::Middle:
            o.localPosition.y += extra / 2;
            break;
        case Anchor::Bottom:
            o.localPosition.y += extra;
            break;
        case Anchor::Fill:
            o.localPosition.y += extra / 2;
            if (o.visual) o.visual->size.y += extra;
            break;
    }
    for (const auto& c : o.children()) shiftByAnchor(*c, extra);
}

void layOutPortrait(Scene& scene, float extra) {
    // The world (the board) sits in the middle of what the top and bottom bars leave.
    scene.camera.centre.y += extra / 2;
    forEachUiChild(scene, [extra](GameObject& c) {
        if (c.design) c.localPosition = c.design->position;
        restoreDesign(c, 1);
        shiftByAnchor(c, extra);
    });
}

// The scale at which the portrait column of controls fits the landscape column: no larger than
// designed, no wider than the column, and the top, bottom and middle groups no taller than it.
float columnScale(Scene& scene, Rect column, const Sizes& s) {
    float top = 0, bottom = 0, middle = 0;  // what the top, bottom and middle groups need
    forEachUiChild(scene, [&](GameObject& c) {
        if (!c.design || c.anchor == Anchor::Fill || c.landscape) return;
        float hi = c.design->position.y, lo = hi;
        verticalReach(c, c.design->position.y, hi, lo);
        if (c.anchor == Anchor::Top) top = std::max(top, lo);
        if (c.anchor == Anchor::Bottom) bottom = std::max(bottom, s.designH - hi);
        if (c.anchor == Anchor::Middle) middle = std::max(middle, 2 * std::max(s.designH / 2 - hi, lo - s.designH / 2));
    });
    return std::min({1.0f, column.w / s.designW, s.canvasH / std::max(1.0f, top + bottom + middle)});
}

// A place the scene gives for landscape, on a 1280 x 720 canvas centred in this one.
void placeAsGiven(GameObject& c, const Sizes& s) {
    const float k = c.landscape->scale;
    restoreDesign(c, k);
    c.scale = {c.design->scale.x * k, c.design->scale.y * k, c.design->scale.z};
    c.localPosition = {c.landscape->position.x + (s.canvasW - kLandscapeDesign.x) / 2,
                       c.landscape->position.y + (s.canvasH - kLandscapeDesign.y) / 2, c.design->position.z};
}

// How far a card stays from the screen's top and bottom edges when it has to be made smaller.
constexpr float kCardMargin = 12;

// A card on an overlay as designed, or, where it would reach past the screen's top or bottom
// (the portrait game-over card on a landscape screen), made smaller about the middle of what
// it shows until it fits between the margins.
void fitCard(GameObject& card, const Sizes& s) {
    if (!card.design) return;
    const float p = card.design->position.y;
    float top = p, bottom = p;
    verticalReach(card, p, top, bottom);
    const float room = s.canvasH / 2 - kCardMargin;
    if (top >= -room && bottom <= room) return;
    const float k = std::min(1.0f, 2 * room / std::max(1.0f, bottom - top));
    restoreDesign(card, k);
    card.scale = {card.design->scale.x * k, card.design->scale.y * k, card.design->scale.z};
    card.localPosition.y = -((top + bottom) / 2 - p) * k;
}

// Overlays (pause, game over, fades) cover the whole screen, their cards centred on cardX: over
// the board's square on a play screen, so that the banner at the foot of the column beside it
// never covers a card's buttons; a card too tall for the screen is made to fit.
void placeOverAll(GameObject& c, const Sizes& s, float cardX) {
    restoreDesign(c, 1);
    c.localPosition = {s.canvasW / 2, s.canvasH / 2, c.design->position.z};
    if (c.visual) c.visual->size = {s.canvasW, s.canvasH};
    for (const auto& card : c.children()) {
        fitCard(*card, s);
        card->localPosition.x += cardX - s.canvasW / 2;
    }
}

// The rest, scaled by k into the column centred on cx, each by its anchor.
void placeInColumn(GameObject& c, float k, float cx, const Sizes& s) {
    const Vec3f d = c.design->position;
    restoreDesign(c, k);
    c.scale = {c.design->scale.x * k, c.design->scale.y * k, c.design->scale.z};
    float y = 0;
    switch (c.anchor) {
        case Anchor::Top:
            y = d.y * k;
            break;
        case Anchor::Bottom:
            y = s.canvasH - (s.designH - d.y) * k;
            break;
        default:
            y = s.canvasH / 2 + (d.y - s.designH / 2) * k;
            break;
    }
    c.localPosition = {cx + (d.x - s.designW / 2) * k, y, d.z};
}

// The world's origin (the board's middle) at the middle of the board's square, or of the whole
// screen when the scene has no world; the portrait column of controls, as large as fits, in the
// column beside it.
void layOutLandscape(Scene& scene, const ScreenLayout& screen, const Sizes& s) {
    const bool world = hasWorld(scene);
    const Rect column = world ? screen.column : Rect{0, 0, s.canvasW, s.canvasH};
    if (world) scene.camera.centre = {screen.board.x + screen.board.w / 2, screen.board.y + screen.board.h / 2};
    const float k = columnScale(scene, column, s);
    const float cx = column.x + column.w / 2;
    const float cardX = world ? screen.board.x + screen.board.w / 2 : s.canvasW / 2;
    forEachUiChild(scene, [&](GameObject& c) {
        if (!c.design) return;
        if (c.landscape)
            placeAsGiven(c, s);
        else if (c.anchor == Anchor::Fill)
            placeOverAll(c, s, cardX);
        else
            placeInColumn(c, k, cx, s);
    });
}

}  // namespace

void layOutScene(Scene& scene, Vec2i canvas, int designHeight, const ScreenLayout& screen) {
    keepDesignOnce(scene);
    scene.camera = scene.designCamera;
    const Sizes s{static_cast<float>(kDesignCanvas.x), static_cast<float>(designHeight), static_cast<float>(canvas.x),
                  static_cast<float>(canvas.y)};
    if (screen.landscape)
        layOutLandscape(scene, screen, s);
    else
        layOutPortrait(scene, s.canvasH - s.designH);
}

}  // namespace engine
