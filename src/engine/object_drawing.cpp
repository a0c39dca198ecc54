// Drawing the scene's objects: the world sorted by depth, then the interface, then whatever the
// overlay shows over both.
#include <algorithm>
#include <functional>
#include <vector>

#include "engine.h"

namespace engine {

namespace {
// Lets an object with no visual of its own still be collected by draw() when one of its behaviours
// paints something.
bool hasView(const GameObject& o) {
    for (const auto& b : o.behaviours)
        if (b->draws()) return true;
    return false;
}
}  // namespace

// The visual goes first, so whatever a behaviour draws lies over it. A disabled visual does not
// silence the behaviours.
void Engine::drawObject(Drawer& d, const GameObject& o) const {
    if (o.visual && o.visual->enabled) drawVisual(d, o);
    for (const auto& b : o.behaviours)
        if (b->draws()) b->draw(d);
}

void Engine::drawVisual(Drawer& d, const GameObject& o) const {
    const Visual& v = *o.visual;
    const Rect r = canvasRect(o);
    // Radii and outlines are in the object's own units: world units scale with the camera.
    const float unit = o.inUi() ? o.lossyScale().x : o.lossyScale().x * scene_->camera.pixelsPerUnit;
    auto shape = [&](Rect rect, Color c) {
        switch (v.shape) {
            case Shape::Rect:
                d.fillRect(rect, c);
                break;
            case Shape::RoundRect:
                // The corner radius is held to half the shorter side: on a 40 by 20 rectangle a
                // radius of 15 becomes 10.
                fillRoundRect(d, rect, std::min(v.radius * unit, std::min(rect.w, rect.h) / 2), c);
                break;
            case Shape::Circle:
                d.fillCircle({rect.x + rect.w / 2, rect.y + rect.h / 2}, std::min(rect.w, rect.h) / 2, c);
                break;
            case Shape::None:
                break;
        }
    };
    // An outline is the whole shape in the outline's colour with the fill painted over it, inset
    // by w on each side: a rectangle 100 wide with w = 4 gets a fill 92 wide.
    if (v.outlineWidth > 0 && v.outline.a > 0) {
        shape(r, v.outline);
        const float w = v.outlineWidth * unit;
        shape({r.x + w, r.y + w, r.w - 2 * w, r.h - 2 * w}, v.fill());
    } else {
        shape(r, v.fill());
    }
    if (v.pattern != Pattern::None && v.shape != Shape::None)
        drawPattern(d, r, v.pattern, v.patternColor, v.patternSpacing * unit, v.patternWidth * unit);
    if (o.joystick) {
        // The knob follows the stick, so a thumb sees where it is pushing.
        const auto& j = *o.joystick;
        // rawY grows upwards and canvas y downwards, hence the minus. With a radius of 80, rawX =
        // 0.5 puts the knob 40 pixels right of the centre.
        const Vec2f c{r.x + r.w / 2 + j.rawX * j.radius, r.y + r.h / 2 - j.rawY * j.radius};
        d.fillCircle(c, std::min(r.w, r.h) * 0.2f, {0.55f, 0.6f, 0.72f, 1});
        d.fillCircle(c, std::min(r.w, r.h) * 0.16f, {0.78f, 0.82f, 0.9f, 1});
    }
    if (!v.picture.empty()) pictures_.draw(d, v.picture, r, v.pictureColor);
    if (!v.text.empty()) {
        const float size = o.inUi() ? v.textSize * o.lossyScale().y : v.textSize * scene_->camera.pixelsPerUnit;
        float x = r.x + r.w / 2;
        if (v.align == Align::Left) x = r.x;
        if (v.align == Align::Right) x = r.x + r.w;
        d.drawText(v.text, {x, r.y + r.h / 2}, size, v.textColor, v.align, v.bold);
    }
}

void Engine::draw(Drawer& d, DrawOwners* owners) const {
    d.clear(scene_->background);
    std::vector<const GameObject*> world, ui;
    // Parents are collected before their children, so children paint over them at equal depth.
    // Returning early on a hidden or destroyed object leaves out its whole subtree.
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        if (o.destroyed || !o.activeSelf()) return;
        if ((o.visual && o.visual->enabled) || hasView(o)) (o.inUi() ? ui : world).push_back(&o);
        for (const auto& c : o.children()) walk(*c);
    };
    for (const auto& o : scene_->roots) walk(*o);
    for (const auto& o : kept_) walk(*o);
    // Larger z is painted first and so ends up underneath. The sort must be stable: objects of
    // equal z keep the order of the walk, and would otherwise change places.
    std::stable_sort(world.begin(), world.end(),
                     [](const GameObject* a, const GameObject* b) { return a->position().z > b->position().z; });
    auto beginOwner = [owners](const void* owner) {
        if (owners) owners->beginOwner(owner);
    };
    for (const auto* o : world) {
        beginOwner(o);
        drawObject(d, *o);
    }
    for (const auto* o : ui) {
        beginOwner(o);
        drawObject(d, *o);
        // Right after its button, so that what covers the button (a fade) covers the ring too.
        if (o == focus_.focused()) {
            beginOwner(&focus_);
            focus_.draw(d, *this);
        }
    }
    beginOwner(overlay_);
    overlay_->draw(d, config_.canvas);
    // A modal overlay has just covered the interface and any ring drawn there, so the ring is
    // drawn over it.
    if (overlay_->modal()) {
        beginOwner(&focus_);
        focus_.draw(d, *this);
    }
    // Closes the last owner's run, so that later calls are not counted as the overlay's or the
    // ring's.
    beginOwner(nullptr);
}

}  // namespace engine
