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

GameObject* PointerRouter::hitButton(const PointerTargets& t, float x, float y) const {
    if (auto* b = hit(t, x, y, false)) return b;
    // A touch in a panel's gaps goes to its nearest button, so the thumb finds no dead spot.
    for (auto* panel : t.panels) {
        if (!engine_.canvasRect(*panel).contains(x, y)) continue;
        GameObject* nearest = nullptr;
        float best = 0;
        for (auto* o : t.controls) {
            if (!o->button || o->parent() != panel) continue;
            const Rect r = engine_.canvasRect(*o);
            const float dx = std::max({r.x - x, 0.0f, x - (r.x + r.w)});
            const float dy = std::max({r.y - y, 0.0f, y - (r.y + r.h)});
            if (!nearest || dx * dx + dy * dy < best) {
                nearest = o;
                best = dx * dx + dy * dy;
            }
        }
        if (nearest) return nearest;
    }
    return nullptr;
}

void PointerRouter::swipeMoved(const PointerEvent& ev, FrameInput& keys) {
    // A swipe steers like an arrow key once it has moved a twentieth of its surface's width
    // along its main axis; a finger kept down turns again after as much again.
    auto it = swipes_.find(ev.id);
    if (it == swipes_.end()) return;
    auto& sw = it->second;
    const float dx = ev.x - sw.x, dy = ev.y - sw.y;
    if (std::max(std::abs(dx), std::abs(dy)) < sw.threshold) return;
    if (std::abs(dx) > std::abs(dy))
        keys.press(dx > 0 ? Key::Right : Key::Left);
    else
        keys.press(dy > 0 ? Key::Down : Key::Up);
    sw.x = ev.x;
    sw.y = ev.y;
}

void PointerRouter::setJoystick(GameObject& o, float x, float y) const {
    const Rect r = engine_.canvasRect(o);
    auto& j = *o.joystick;
    float h = (x - (r.x + r.w / 2)) / j.radius;
    float v = ((r.y + r.h / 2) - y) / j.radius;
    const float len = std::sqrt(h * h + v * v);
    if (len > 1) {
        h /= len;
        v /= len;
    }
    j.rawX = h;
    j.rawY = v;
}

void PointerRouter::reset() {
    pressedButton_ = nullptr;
    swipes_.clear();
}

void PointerRouter::route(const std::vector<PointerEvent>& events, const PointerTargets& t, FrameInput& keys) {
    auto& ads = engine_.ads();
    for (const auto& ev : events) {
        if (ads.interstitialShown()) {
            // A full-screen advertisement takes every touch while it is shown.
            if (ev.type == PointerEvent::Type::Down) ads.press(ev.x, ev.y);
            pressedButton_ = nullptr;
            continue;
        }
        switch (ev.type) {
            case PointerEvent::Type::Down:
                if (auto* j = hit(t, ev.x, ev.y, true)) {
                    j->joystick->pointer = ev.id;
                    setJoystick(*j, ev.x, ev.y);
                } else if (auto* b = hitButton(t, ev.x, ev.y)) {
                    pressedButton_ = b;
                    pressedPointer_ = ev.id;
                } else {
                    for (auto* area : t.swipeAreas) {
                        const Rect r = engine_.canvasRect(*area);
                        if (r.contains(ev.x, ev.y)) swipes_[ev.id] = {ev.x, ev.y, r.w * 0.05f};
                    }
                }
                break;
            case PointerEvent::Type::Move:
                swipeMoved(ev, keys);
                for (auto* o : t.controls)
                    if (o->joystick && o->joystick->pointer == ev.id) setJoystick(*o, ev.x, ev.y);
                break;
            case PointerEvent::Type::Up:
                swipeMoved(ev, keys);
                swipes_.erase(ev.id);
                for (auto* o : t.controls)
                    if (o->joystick && o->joystick->pointer == ev.id) {
                        o->joystick->pointer = -1;
                        o->joystick->rawX = o->joystick->rawY = 0;
                    }
                if (pressedButton_ && pressedPointer_ == ev.id) {
                    GameObject* b = pressedButton_;
                    pressedButton_ = nullptr;
                    if (std::find(t.controls.begin(), t.controls.end(), b) != t.controls.end() &&
                        hitButton(t, ev.x, ev.y) == b)
                        engine_.pressButton(*b);
                }
                break;
        }
    }
}

}  // namespace engine
