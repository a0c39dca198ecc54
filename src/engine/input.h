// What the platform tells the engine about one frame: keys pressed down in it, pointer
// events in canvas pixels, and the app's lifecycle.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "types.h"

namespace engine {

enum class Key { Up, Down, Left, Right, Escape, Back, Count };

// Every key the game reads, one row each: the name input scripts and steering use, SDL's
// scancode name for it, and the browser's KeyboardEvent.key spellings. Every backend and the
// script parser read this table, so a key is added or renamed in one place.
struct KeyName {
    Key key;
    const char* name;
    const char* sdl;
    const char* web;
    const char* webOther;  // a second browser spelling, or null
};
inline constexpr KeyName kKeyNames[] = {
    {Key::Up, "up", "Up", "ArrowUp", nullptr},
    {Key::Down, "down", "Down", "ArrowDown", nullptr},
    {Key::Left, "left", "Left", "ArrowLeft", nullptr},
    {Key::Right, "right", "Right", "ArrowRight", nullptr},
    {Key::Escape, "escape", "Escape", "Escape", nullptr},
    {Key::Back, "back", "AC Back", "BrowserBack", "GoBack"},
};
static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(kKeyNames); ++i)
            if (static_cast<std::size_t>(kKeyNames[i].key) != i) return false;
        return std::size(kKeyNames) == static_cast<std::size_t>(Key::Count);
    }(),
    "one row per key, in the order of Key");

inline const char* keyName(Key k) { return kKeyNames[static_cast<std::size_t>(k)].name; }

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
    // The canvas for the screen's new shape, when it changed in this frame (else 0 x 0).
    Vec2i canvas;
    // Scripted: the joystick reads these values from this frame on.
    bool joystickSet = false;
    float joystickH = 0;
    float joystickV = 0;

    void press(Key k) { keysDown[static_cast<int>(k)] = true; }
    bool down(Key k) const { return keysDown[static_cast<int>(k)]; }
};

}  // namespace engine
