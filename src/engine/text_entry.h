// A line of text the player types: a behaviour opens it, the platform shows its own field for it
// (natively the window's text input, in the browser an <input> over the canvas, which brings up
// a phone's keyboard), and every change of the field's text comes back in the frame's input.
// While it is open the keys belong to it: Enter keeps the text, Escape or the back key drops
// it, and no other key moves or presses the focus.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "types.h"

namespace engine {

struct TextEntry {
    bool open = false;
    std::string label;  // what the field is for, said by screen readers
    std::string text;   // as the player has typed it so far
    std::size_t maxLength = 0;
    Rect at;         // canvas pixels the field covers
    int serial = 0;  // one more for every field opened, so a platform knows a new one from the last
    // Hears the text once the field closes by a key: kept (Enter) or dropped. A field closed by
    // its owner or by a change of scene tells nobody.
    std::function<void(bool kept, const std::string& text)> done;
};

// The bytes of `text` that a field of `maxLength` characters holds: no control characters, at
// most that many UTF-8 characters, and never half of one.
std::string fitEntryText(const std::string& text, std::size_t maxLength);

}  // namespace engine
