// What the platform tells the engine about one frame: keys pressed down in it, pointer
// events in canvas pixels, and the app's lifecycle.
#pragma once

#include <string>
#include <vector>

namespace engine {

enum class Key { Up, Down, Left, Right, Escape, Back, Count };

struct PointerEvent {
    enum class Type { Down, Move, Up } type = Type::Down;
    int id = 0;  // a touch finger, or 0 for the mouse
    float x = 0;
    float y = 0;
};

enum class Lifecycle { FocusLost, FocusGained, Background, Foreground };

struct FrameInput {
    bool keysDown[static_cast<int>(Key::Count)] = {};
    std::vector<PointerEvent> pointers;
    std::vector<Lifecycle> lifecycle;
    // Scripted: press the shown button of that name in this frame, as a tap would.
    std::vector<std::string> presses;
    // Scripted: the joystick reads these values from this frame on.
    bool joystickSet = false;
    float joystickH = 0;
    float joystickV = 0;

    void press(Key k) { keysDown[static_cast<int>(k)] = true; }
    bool down(Key k) const { return keysDown[static_cast<int>(k)]; }
};

}  // namespace engine
