// Pointer routing: which button, panel, joystick or swipe each touch belongs to, from the
// finger landing to its lifting. Every finger is its own: touches are told apart by id, so a
// second thumb is a second press and lifting one cancels nothing of another.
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
    std::vector<GameObject*> panels;      // share their whole area and a rim around it among their child buttons
    std::vector<GameObject*> clusters;    // share their whole area among their child buttons
    std::vector<GameObject*> swipeAreas;  // the first one's swipe binding steers
};

class PointerRouter {
public:
    // For this long after a modal overlay comes up it takes no touch: a thumb already on its
    // way to a button of the screen below does not close or open the overlay by accident.
    static constexpr double kOverlayGuardSeconds = 0.4;

    explicit PointerRouter(Engine& engine) : engine_(engine) {}

    // Once a frame, touches or none, before route(): when a modal overlay came up.
    void watchOverlay();
    void route(const std::vector<PointerEvent>& events, const PointerTargets& targets);
    // A new scene: no press or swipe carries over.
    void reset();

private:
    GameObject* hit(const PointerTargets& t, float x, float y, bool joystick) const;
    GameObject* hitButton(const PointerTargets& t, float x, float y) const;
    GameObject* nearestChild(const PointerTargets& t, const GameObject& parent, float x, float y) const;
    bool inPanelReach(const PointerTargets& t, const GameObject& panel, float x, float y) const;
    bool onOverlay(float x, float y) const;
    void down(const PointerEvent& ev, const PointerTargets& t);
    void up(const PointerEvent& ev, const PointerTargets& t);
    void swipeMoved(const PointerEvent& ev, const PointerTargets& t);
    void setJoystick(GameObject& o, float x, float y) const;

    Engine& engine_;
    // Buttons that act on release, by the pointer that pressed them.
    std::map<int, GameObject*> pressed_;
    struct Swipe {
        GameObject* area;
        float x, y;  // where the finger was at the last turn it made
        float threshold;
    };
    std::map<int, Swipe> swipes_;
    bool overlayModal_ = false;
    double overlayModalSince_ = 0;  // real time of the first frame it was seen modal
};

}  // namespace engine
