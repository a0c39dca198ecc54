#include "script.h"

#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

// The row of `table` whose name is the next word, or null; `names` then lists every name.
template <class Row, std::size_t N>
const Row* rowNamed(std::istringstream& s, const Row (&table)[N], std::string& names) {
    std::string word;
    s >> word;
    for (const auto& row : table)
        if (word == row.name) return &row;
    for (const auto& row : table) names += std::string(names.empty() ? "" : ", ") + row.name;
    return nullptr;
}

// Reads the event of one line (all but a swipe) into the input of its frame.
void readEvent(engine::FrameInput& f, const std::string& verb, std::istringstream& s,
               const std::function<void(const std::string&)>& fail) {
    if (verb == "key" || verb == "pad") {
        std::string names;
        if (verb == "key") {
            const auto* known = rowNamed(s, engine::kKeyNames, names);
            if (!known) return fail("unknown key (" + names + ")");
            f.press(known->key);
        } else {
            const auto* known = rowNamed(s, engine::kPadButtonNames, names);
            if (!known) return fail("unknown gamepad button (" + names + ")");
            f.pad.push_back(known->button);
        }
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
    } else if (verb == "touch") {
        // One finger's event by its id, so that several fingers can be down at once.
        std::string what;
        float id = 0, x = 0, y = 0;
        s >> what;
        const bool known = what == "down" || what == "move" || what == "up";
        if (!known) fail("expected touch down, touch move or touch up");
        if (!readNumber(s, id) || id < 1 || id > 1000 || id != std::floor(id))
            fail("expected a finger id, a whole number from 1 to 1000");
        if (!readNumber(s, x) || !readNumber(s, y)) fail("expected canvas pixel coordinates X Y");
        const auto type = what == "down"   ? engine::PointerEvent::Type::Down
                          : what == "move" ? engine::PointerEvent::Type::Move
                                           : engine::PointerEvent::Type::Up;
        f.pointers.push_back({type, static_cast<int>(id), x, y});
    } else if (verb == "screen") {
        // The screen takes a new shape, as a turned phone or a resized window does.
        float w = 0, h = 0;
        if (!readNumber(s, w) || !readNumber(s, h) || w < 1 || h < 1 || w > 100000 || h > 100000)
            fail("expected the screen's width and height, like 844 390");
        f.canvas = engine::canvasForScreen(static_cast<int>(w), static_cast<int>(h));
    } else if (verb == "focus") {
        std::string what;
        s >> what;
        if (what == "lost")
            f.lifecycle.push_back(engine::Lifecycle::FocusLost);
        else if (what == "gained")
            f.lifecycle.push_back(engine::Lifecycle::FocusGained);
        else
            fail("expected focus lost or focus gained");
    } else if (verb == "type") {
        // The rest of the line, as the open text field now reads it (it may be empty).
        std::string text;
        std::getline(s, text);
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
        f.typed = text;
    } else if (verb == "background") {
        f.lifecycle.push_back(engine::Lifecycle::Background);
    } else if (verb == "foreground") {
        f.lifecycle.push_back(engine::Lifecycle::Foreground);
    } else {
        fail(
            "unknown event (key, pad, press, joystick, tap, swipe, touch, screen, focus, type, background, "
            "foreground)");
    }
}

// A whole number from `lo` to `hi` written as the whole word, or nothing.
std::optional<long> readWhole(const std::string& word, long lo, long hi) {
    // Checked before any arithmetic: a frame near the end of the type would overflow later.
    if (word.empty() || word.size() > 12 || word.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long v = std::stol(word);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

[[noreturn]] void failAt(const std::string& name, int number, const std::string& line, const std::string& what) {
    throw ScriptError(name + ":" + std::to_string(number) + ": " + what + ": '" + line + "'");
}

}  // namespace

engine::FrameInput Script::inputFor(long frame) const {
    auto it = frames.find(frame);
    engine::FrameInput in = it == frames.end() ? engine::FrameInput{} : it->second;
    // A swipe's touch events are made in the frames it runs, never stored ahead.
    for (auto s = swipes.lower_bound(frame - kMaxSwipeFrames); s != swipes.end() && s->first <= frame; ++s) {
        const auto& w = s->second;
        const long i = frame - s->first;
        if (i > w.steps) continue;
        if (i == 0) {
            in.pointers.push_back({engine::PointerEvent::Type::Down, 2, w.x1, w.y1});
            continue;
        }
        const float t = static_cast<float>(i) / static_cast<float>(w.steps);
        in.pointers.push_back(
            {engine::PointerEvent::Type::Move, 2, w.x1 + (w.x2 - w.x1) * t, w.y1 + (w.y2 - w.y1) * t});
        if (i == w.steps) in.pointers.push_back({engine::PointerEvent::Type::Up, 2, w.x2, w.y2});
    }
    return in;
}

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
        auto fail = [&](const std::string& what) { failAt(name, number, line, what); };
        const auto given = readWhole(first, 0, kMaxScriptFrame);
        if (!given) fail("expected a frame number from 0 to " + std::to_string(kMaxScriptFrame) + " first");
        const long frame = *given;
        std::string verb;
        if (!(s >> verb)) fail("expected an event after the frame number");
        if (verb == "swipe") {
            Swipe w;
            if (!readNumber(s, w.x1) || !readNumber(s, w.y1) || !readNumber(s, w.x2) || !readNumber(s, w.y2))
                fail("expected canvas pixel coordinates X1 Y1 X2 Y2");
            std::string steps;
            if (s >> steps) {
                const auto n = readWhole(steps, 1, kMaxSwipeFrames);
                if (!n) fail("expected a whole number of frames from 1 to " + std::to_string(kMaxSwipeFrames));
                w.steps = static_cast<int>(*n);
            }
            script.swipes.emplace(frame, w);
        } else {
            readEvent(script.frames[frame], verb, s, fail);
        }
        std::string extra;
        if (s >> extra) fail("unexpected text at the end");
    }
    if (in.bad()) throw ScriptError(name + ": cannot be read");
    return script;
}

Script loadScript(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A folder opens as a stream that reads nothing, which would pass for an empty script; a
    // pipe or a device would wait or read without end.
    if (std::filesystem::is_directory(status))
        throw ScriptError("--input: " + path + " is a folder, not an input script");
    if (!ec && !std::filesystem::is_regular_file(status))
        throw ScriptError("--input: " + path + " is not a regular file");
    std::ifstream in(path);
    if (!in) throw ScriptError("--input: cannot read " + path);
    return parseScript(in, path);
}

void runSimulatedClock(const Script& script, long frames, double dt,
                       const std::function<bool(double dt, const engine::FrameInput& input)>& frame) {
    for (long f = 0; f < frames && frame(dt, script.inputFor(f)); ++f) {
    }
}

}  // namespace platform::headless
