// Keyboard and gamepad focus. One of the shown buttons holds it and a ring shows which, from
// the first key a player uses until the next touch: Tab and Shift-Tab walk the buttons in
// reading order, the arrows move to the nearest one their way (unless the game has taken them
// to steer), Enter or Space presses it, and Escape or back presses the screen's back button if
// it has one. A button that comes up asking for the focus (PLAY, RESUME, PLAY AGAIN) takes it.
#pragma once

#include <string>
#include <vector>

#include "input.h"
#include "types.h"

namespace engine {

class Drawer;
class Engine;
class GameObject;

// A shown button as assistive technology is told of it: its object's name, what it is called
// (its label, else its text, else the texts on it), where it is on the canvas, and for a
// toggle whether it is on.
struct AccessibleButton {
    std::string id;
    std::string name;
    Rect rect;
    int pressed = -1;  // -1: not a toggle; 0 off, 1 on
    bool focused = false;
};
// Every shown button in reading order, the steering arrows too; while a modal overlay is up,
// only its close control (id "close").
std::vector<AccessibleButton> accessibleButtons(const Engine& e);

class FocusRing {
public:
    // Acts on this frame's keys, after the touches and before the behaviours' updates.
    // A gamepad's Start becomes Escape here while the game has taken the steering keys, so
    // the map pauses.
    void frame(Engine& e, FrameInput& in);
    // A new scene: nothing of the last one keeps the focus.
    void reset();
    void draw(Drawer& d, const Engine& e) const;

    const GameObject* focused() const { return focused_; }
    bool visible() const { return visible_; }

    // The buttons that can take the focus, in reading order: every shown button but the
    // steering arrows, which the arrow keys already are.
    static std::vector<GameObject*> focusable(const Engine& e);

private:
    GameObject* focused_ = nullptr;
    std::vector<GameObject*> lastSet_;
    bool visible_ = false;
};

}  // namespace engine
