// Pointer routing: which button, panel, joystick or swipe surface each touch belongs to,
// from the finger landing to its lifting.
#pragma once

#include <map>
#include <vector>

#include "input.h"

namespace engine {

class Engine;
class GameObject;

// What the touches of one frame can land on, as the engine shows it.
struct PointerTargets {
    std::vector<GameObject*> controls;    // shown buttons and joysticks, topmost first
    std::vector<GameObject*> panels;      // share their whole area among their child buttons
    std::vector<GameObject*> swipeAreas;  // a swipe that starts on one steers
};

class PointerRouter {
public:
    explicit PointerRouter(Engine& engine) : engine_(engine) {}

    // Routes one frame's pointer events; a recognised swipe presses its arrow key in keys.
    void route(const std::vector<PointerEvent>& events, const PointerTargets& targets, FrameInput& keys);
    // A new scene: no press or swipe carries over.
    void reset();

private:
    GameObject* hit(const PointerTargets& t, float x, float y, bool joystick) const;
    GameObject* hitButton(const PointerTargets& t, float x, float y) const;
    void swipeMoved(const PointerEvent& ev, FrameInput& keys);
    void setJoystick(GameObject& o, float x, float y) const;

    Engine& engine_;
    GameObject* pressedButton_ = nullptr;
    int pressedPointer_ = -1;
    struct Swipe {
        float x, y;  // where the finger was at the last turn it made
        float threshold;
    };
    std::map<int, Swipe> swipes_;
};

}  // namespace engine
