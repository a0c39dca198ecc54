#include "pointer_router.h"

#include <algorithm>
#include <cmath>

#include "engine.h"

namespace engine {

GameObject* PointerRouter::hit(const PointerTargets& t, float x, float y, bool joystick) const {
    for (auto* o : t.controls)
        if ((joystick ? bool(o->joystick) : bool(o->button)) && engine_.canvasRect(*o).contains(x, y)) return o;
    return nullptr;
}

GameObject* PointerRouter::nearestChild(const PointerTargets& t, const GameObject& parent, float x, float y) const {
    GameObject* nearest = nullptr;
    float best = 0;
    for (auto* o : t.controls) {
        if (!o->button || o->parent() != &parent) continue;
        const Rect r = engine_.canvasRect(*o);
        const float dx = std::max({r.x - x, 0.0f, x - (r.x + r.w)});
        const float dy = std::max({r.y - y, 0.0f, y - (r.y + r.h)});
        if (!nearest || dx * dx + dy * dy < best) {
            nearest = o;
            best = dx * dx + dy * dy;
        }
    }
    return nearest;
}

// A panel reaches past its own edges by half its smallest button, except onto a swipe's
// surface: a thumb that lands just off the arrows still steers, and a swipe that starts on
// the board is still a swipe.
bool PointerRouter::inPanelReach(const PointerTargets& t, const GameObject& panel, float x, float y) const {
    const Rect r = engine_.canvasRect(panel);
    if (r.contains(x, y)) return true;
    float reach = 0;
    for (auto* o : t.controls)
        if (o->button && o->parent() == &panel) {
            const Rect b = engine_.canvasRect(*o);
            const float half = std::min(b.w, b.h) / 2;
            reach = reach == 0 ? half : std::min(reach, half);
        }
    if (!Rect{r.x - reach, r.y - reach, r.w + 2 * reach, r.h + 2 * reach}.contains(x, y)) return false;
    return std::none_of(t.swipeAreas.begin(), t.swipeAreas.end(),
                        [&](const GameObject* s) { return engine_.canvasRect(*s).contains(x, y); });
}

GameObject* PointerRouter::hitButton(const PointerTargets& t, float x, float y) const {
    if (auto* b = hit(t, x, y, false)) return b;
    // A touch in the gaps of a panel or a cluster goes to its nearest button, so the thumb
    // finds no dead spot.
    for (auto* cluster : t.clusters)
        if (engine_.canvasRect(*cluster).contains(x, y))
            if (auto* b = nearestChild(t, *cluster, x, y)) return b;
    for (auto* panel : t.panels)
        if (inPanelReach(t, *panel, x, y))
            if (auto* b = nearestChild(t, *panel, x, y)) return b;
    return nullptr;
}

bool PointerRouter::onOverlay(float x, float y) const { return engine_.overlay().covers(x, y, engine_.screenSize()); }

void PointerRouter::swipeMoved(const PointerEvent& ev, const PointerTargets& t) {
    // A swipe turns once it has moved a twentieth of its surface's width along its main axis;
    // a finger kept down turns again after as much again.
    auto it = swipes_.find(ev.id);
    if (it == swipes_.end()) return;
    auto& sw = it->second;
    const float dx = ev.x - sw.x, dy = ev.y - sw.y;
    if (std::max(std::abs(dx), std::abs(dy)) < sw.threshold) return;
    const Key k = std::abs(dx) > std::abs(dy) ? (dx > 0 ? Key::Right : Key::Left) : (dy > 0 ? Key::Down : Key::Up);
    sw.x = ev.x;
    sw.y = ev.y;
    // Through the swipe surface's binding, as an arrow button sets the wish: the turn is taken
    // in this frame, not a frame later as a key's is.
    // The surface is looked up among the shown ones before it is touched: it may have gone.
    if (std::find(t.swipeAreas.begin(), t.swipeAreas.end(), sw.area) != t.swipeAreas.end() && sw.area->swipe)
        engine_.callBinding(*sw.area, *sw.area->swipe, keyName(k));
}

void PointerRouter::setJoystick(GameObject& o, float x, float y) const {
    auto& j = *o.joystick;
    float h = (x - j.originX) / j.radius;
    float v = (j.originY - y) / j.radius;
    const float len = std::sqrt(h * h + v * v);
    if (len > 1) {
        h /= len;
        v /= len;
    }
    j.rawX = h;
    j.rawY = v;
}

void PointerRouter::reset() {
    pressed_.clear();
    swipes_.clear();
}

void PointerRouter::down(const PointerEvent& ev, const PointerTargets& t) {
    // A finger that lands again without having been seen to lift starts afresh.
    pressed_.erase(ev.id);
    swipes_.erase(ev.id);
    // What the overlay shows (a banner) lies over the scene: a touch there is its own.
    if (onOverlay(ev.x, ev.y)) {
        engine_.overlay().press(ev.x, ev.y);
        return;
    }
    if (auto* j = hit(t, ev.x, ev.y, true)) {
        j->joystick->pointer = ev.id;
        j->joystick->originX = ev.x;
        j->joystick->originY = ev.y;
        setJoystick(*j, ev.x, ev.y);
    } else if (auto* b = hitButton(t, ev.x, ev.y)) {
        // Steering answers the finger landing; other buttons wait for the release inside them.
        if (b->button->onDown)
            engine_.pressButton(*b);
        else
            pressed_[ev.id] = b;
    } else if (!t.swipeAreas.empty() && !onOverlay(ev.x, ev.y)) {
        // A swipe may start anywhere off the controls, not only on its surface.
        GameObject* area = t.swipeAreas.front();
        swipes_[ev.id] = {area, ev.x, ev.y, engine_.canvasRect(*area).w * 0.05f};
    }
}

void PointerRouter::up(const PointerEvent& ev, const PointerTargets& t) {
    swipeMoved(ev, t);
    swipes_.erase(ev.id);
    for (auto* o : t.controls)
        if (o->joystick && o->joystick->pointer == ev.id) {
            o->joystick->pointer = -1;
            o->joystick->rawX = o->joystick->rawY = 0;
        }
    auto it = pressed_.find(ev.id);
    if (it == pressed_.end()) return;
    GameObject* b = it->second;
    pressed_.erase(it);
    if (std::find(t.controls.begin(), t.controls.end(), b) != t.controls.end() && hitButton(t, ev.x, ev.y) == b)
        engine_.pressButton(*b);
}

void PointerRouter::watchOverlay() {
    const bool modal = engine_.overlay().modal();
    if (modal && !overlayModal_) overlayModalSince_ = engine_.clock.realTime;
    overlayModal_ = modal;
}

void PointerRouter::route(const std::vector<PointerEvent>& events, const PointerTargets& t) {
    Overlay& overlay = engine_.overlay();
    const bool modal = overlay.modal();
    const bool guarded = modal && engine_.clock.realTime - overlayModalSince_ < kOverlayGuardSeconds;
    for (const auto& ev : events) {
        if (guarded) {
            // Just up: a new touch is nobody's, and a finger that pressed a button of the screen
            // below before the overlay came up ends its tap there, as it was aimed.
            if (ev.type == PointerEvent::Type::Up) {
                swipes_.erase(ev.id);
                up(ev, t);
            }
            continue;
        }
        if (modal) {
            // A modal overlay (a full-screen advertisement) takes every touch while it is shown.
            if (ev.type == PointerEvent::Type::Down) overlay.press(ev.x, ev.y);
            reset();
            continue;
        }
        switch (ev.type) {
            case PointerEvent::Type::Down:
                down(ev, t);
                break;
            case PointerEvent::Type::Move:
                swipeMoved(ev, t);
                for (auto* o : t.controls)
                    if (o->joystick && o->joystick->pointer == ev.id) setJoystick(*o, ev.x, ev.y);
                break;
            case PointerEvent::Type::Up:
                up(ev, t);
                break;
        }
    }
}

}  // namespace engine
