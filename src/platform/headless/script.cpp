#include "script.h"

#include <cmath>
#include <sstream>

namespace platform::headless {

namespace {

constexpr std::size_t kMaxLineBytes = 4096;
constexpr int kMaxLines = 1000000;

bool readNumber(std::istringstream& s, float& out) {
    std::string word;
    if (!(s >> word)) return false;
    try {
        std::size_t used = 0;
        out = std::stof(word, &used);
        return used == word.size() && std::isfinite(out);
    } catch (const std::exception&) {
        return false;
    }
}

// Reads one line of at most kMaxLineBytes; false at the end of the input.
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    char c;
    bool any = false;
    while (in.get(c)) {
        any = true;
        if (c == '\n') return true;
        if (line.size() >= kMaxLineBytes) {
            tooLong = true;
            return true;
        }
        line += c;
    }
    return any;
}

}  // namespace

Script parseScript(std::istream& in, const std::string& name) {
    Script script;
    std::string line;
    int number = 0;
    bool tooLong = false;
    while (readLine(in, line, tooLong)) {
        ++number;
        // A script is a short list typed by hand or written by a test; endless input (a
        // device, a stream without newlines) must not fill the memory.
        if (tooLong)
            throw ScriptError(name + ":" + std::to_string(number) + ": line longer than " +
                              std::to_string(kMaxLineBytes) + " bytes");
        if (number > kMaxLines) throw ScriptError(name + ": more than " + std::to_string(kMaxLines) + " lines");
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream s(line);
        std::string first;
        if (!(s >> first)) continue;
        auto fail = [&](const std::string& what) -> void {
            throw ScriptError(name + ":" + std::to_string(number) + ": " + what + ": '" + line + "'");
        };
        long frame = -1;
        try {
            std::size_t used = 0;
            frame = std::stol(first, &used);
            if (used != first.size()) frame = -1;
        } catch (const std::exception&) {
            frame = -1;
        }
        if (frame < 0) fail("expected a frame number first");
        std::string verb;
        if (!(s >> verb)) fail("expected an event after the frame number");
        auto& f = script.frames[frame];
        if (verb == "key") {
            std::string k;
            s >> k;
            if (k == "up")
                f.press(engine::Key::Up);
            else if (k == "down")
                f.press(engine::Key::Down);
            else if (k == "left")
                f.press(engine::Key::Left);
            else if (k == "right")
                f.press(engine::Key::Right);
            else if (k == "escape")
                f.press(engine::Key::Escape);
            else if (k == "back")
                f.press(engine::Key::Back);
            else
                fail("unknown key (up, down, left, right, escape, back)");
        } else if (verb == "press") {
            std::string button;
            if (!(s >> button)) fail("expected a button name");
            f.presses.push_back(button);
        } else if (verb == "joystick") {
            float h = 0, v = 0;
            if (!readNumber(s, h) || !readNumber(s, v) || h < -1 || h > 1 || v < -1 || v > 1)
                fail("expected two values from -1 to 1");
            f.joystickSet = true;
            f.joystickH = h;
            f.joystickV = v;
        } else if (verb == "tap") {
            float x = 0, y = 0;
            if (!readNumber(s, x) || !readNumber(s, y)) fail("expected canvas pixel coordinates X Y");
            f.pointers.push_back({engine::PointerEvent::Type::Down, 1, x, y});
            f.pointers.push_back({engine::PointerEvent::Type::Up, 1, x, y});
        } else if (verb == "focus") {
            std::string what;
            s >> what;
            if (what == "lost")
                f.lifecycle.push_back(engine::Lifecycle::FocusLost);
            else if (what == "gained")
                f.lifecycle.push_back(engine::Lifecycle::FocusGained);
            else
                fail("expected focus lost or focus gained");
        } else if (verb == "background") {
            f.lifecycle.push_back(engine::Lifecycle::Background);
        } else if (verb == "foreground") {
            f.lifecycle.push_back(engine::Lifecycle::Foreground);
        } else {
            fail("unknown event (key, press, joystick, tap, focus, background, foreground)");
        }
        std::string extra;
        if (s >> extra) fail("unexpected text at the end");
    }
    if (in.bad()) throw ScriptError(name + ": cannot be read");
    return script;
}

}  // namespace platform::headless
