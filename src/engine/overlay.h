// What the engine shows over the scene and may hand the whole screen to: drawn after every
// object, advanced in real time, and, while it is modal, given every touch while the game is
// set aside like a switch of app. The advertising service is the game's one overlay.
#pragma once

#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "types.h"

namespace engine {

class Drawer;

class Overlay {
public:
    virtual ~Overlay() = default;

    // Called as each frame begins, so per-frame records start empty.
    virtual void beginFrame() {}
    virtual void advance(double /*realSeconds*/) {}
    // Real seconds until advance() would change something by itself (infinity: never).
    virtual double secondsUntilChange() const { return std::numeric_limits<double>::infinity(); }
    virtual void draw(Drawer& /*d*/, Vec2i /*canvas*/) const {}
    // Whether it covers the screen now: it then takes every touch, and the game is set aside.
    virtual bool modal() const { return false; }
    // Where the control that closes it is while modal, for the keyboard's focus ring.
    virtual std::optional<Rect> closeControl() const { return std::nullopt; }
    // Whether it shows something at canvas pixel (x, y) while not modal (a banner): a touch
    // there starts no swipe.
    virtual bool covers(float /*x*/, float /*y*/, Vec2i /*canvas*/) const { return false; }
    // A touch going down at canvas pixel (x, y) while modal, or on what it covers while not
    // (a banner's button); true when it was taken.
    virtual bool press(float /*x*/, float /*y*/) { return false; }
    // Called when a new scene has replaced the last one.
    virtual void sceneLoaded() {}
    // What the player would call it, for the debug log.
    virtual const char* name() const { return "overlay"; }
#if SNAKE_TRACE
    // Adds what it shows and what it was asked to the frame's trace object.
    virtual void trace(nlohmann::json& /*frame*/) const {}
#endif
};

}  // namespace engine
