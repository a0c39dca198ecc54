// What the platform tells the engine about one frame: keys pressed down in it, pointer
// events in canvas pixels, and the app's lifecycle.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "types.h"

namespace engine {

enum class Key { Up, Down, Left, Right, Escape, Back, Tab, BackTab, Enter, Space, Count };

// Every key the game reads, one row each: the name input scripts and steering use, SDL's
// scancode names for it, the browser's KeyboardEvent.key spellings, and whether Shift is
// held (Shift-Tab is a key of its own). Every backend and the script parser read this table,
// so a key is added or renamed in one place.
struct KeyName {
    Key key;
    const char* name;
    const char* sdl;
    const char* web;
    const char* webOther;  // a second browser spelling, or null
    const char* sdlOther;  // a second scancode, or null
    bool shifted = false;  // only with Shift held; the unshifted row of the same key yields
};
inline constexpr KeyName kKeyNames[] = {
    {Key::Up, "up", "Up", "ArrowUp", nullptr, nullptr},
    {Key::Down, "down", "Down", "ArrowDown", nullptr, nullptr},
    {Key::Left, "left", "Left", "ArrowLeft", nullptr, nullptr},
    {Key::Right, "right", "Right", "ArrowRight", nullptr, nullptr},
    {Key::Escape, "escape", "Escape", "Escape", nullptr, nullptr},
    {Key::Back, "back", "AC Back", "BrowserBack", "GoBack", nullptr},
    {Key::Tab, "tab", "Tab", "Tab", nullptr, nullptr},
    {Key::BackTab, "backtab", "Tab", "Tab", nullptr, nullptr, true},
    {Key::Enter, "enter", "Return", "Enter", nullptr, "Keypad Enter"},
    {Key::Space, "space", "Space", " ", "Spacebar", nullptr},
};

// The row a backend's key event names: `matches(row)` compares the event's key with the row's
// spellings; with Shift held a shifted row wins over the plain one.
template <class Matches>
const KeyName* findKey(Matches matches, bool shift) {
    const KeyName* found = nullptr;
    for (const auto& k : kKeyNames) {
        if (!matches(k) || (k.shifted && !shift)) continue;
        if (!found || (k.shifted && shift)) found = &k;
    }
    return found;
}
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

// A gamepad's buttons the game reads. The d-pad and the left stick act as the arrow keys (they
// steer on a map and move the focus elsewhere), A as Enter, B as the back key; Start pauses in
// play and presses the screen's first button (RESUME, PLAY AGAIN, PLAY) otherwise.
enum class PadButton { Up, Down, Left, Right, A, B, Start, Count };
struct PadButtonName {
    PadButton button;
    const char* name;  // in input scripts
};
inline constexpr PadButtonName kPadButtonNames[] = {
    {PadButton::Up, "up"}, {PadButton::Down, "down"}, {PadButton::Left, "left"},   {PadButton::Right, "right"},
    {PadButton::A, "a"},   {PadButton::B, "b"},       {PadButton::Start, "start"},
};

// Turns a stick's position into d-pad presses: one when it is pushed past half way, the next
// only after it has come back near the centre or swung to another way.
class StickDirections {
public:
    // x to the right, y downwards, each -1..1; gives the press this position makes, if any.
    bool feed(float x, float y, PadButton& pressed);

private:
    int held_ = -1;  // the PadButton pushed, or -1
};

struct FrameInput {
    bool keysDown[static_cast<int>(Key::Count)] = {};
    std::vector<PointerEvent> pointers;
    std::vector<Lifecycle> lifecycle;
    // Scripted: press the shown button of that name in this frame, as a tap would.
    std::vector<std::string> presses;
    // Gamepad buttons pressed down in this frame, from any pad.
    std::vector<PadButton> pad;
    // The canvas for the screen's new shape, when it changed in this frame (else 0 x 0).
    Vec2i canvas;
    // The button a screen reader moved to: the focus goes there.
    std::string focusOn;
    // The open text field's whole text, when the player changed it in this frame.
    std::optional<std::string> typed;
    // Scripted: the joystick reads these values from this frame on.
    bool joystickSet = false;
    float joystickH = 0;
    float joystickV = 0;

    void press(Key k) { keysDown[static_cast<int>(k)] = true; }
    bool down(Key k) const { return keysDown[static_cast<int>(k)]; }
    bool padDown(PadButton b) const {
        for (auto p : pad)
            if (p == b) return true;
        return false;
    }
};

}  // namespace engine
