// Scripted input for headless runs: one event a line, `#` starts a comment.
//   F key up|down|left|right|escape|back   that key is pressed down in frame F
//   F press NAME                           the shown button NAME is pressed in frame F, like a tap
//   F joystick H V                         the joystick reads H, V from frame F on
//   F tap X Y                              a touch down and up at canvas pixel X, Y
//   F swipe X1 Y1 X2 Y2 [FRAMES]           a touch moved from one point to the other over
//                                          FRAMES frames (default 6), let go in the last
//   F touch down|move|up ID X Y            finger ID (1 to 1000) lands, moves or lifts at X, Y
//   F screen W H                           the screen takes the shape W x H (a turn, a resize)
//   F focus lost|gained, F background, F foreground
//   F type TEXT                            the open text field reads TEXT (the rest of the line)
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/input.h"

namespace platform::headless {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Frame numbers of a script stop here (over half a year at 60 frames a second), far from
// where adding a swipe's length could overflow.
inline constexpr long kMaxScriptFrame = 1'000'000'000;
inline constexpr int kMaxSwipeFrames = 600;

// A touch moved evenly from (x1, y1) to (x2, y2) over `steps` frames, let go in the last.
struct Swipe {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int steps = 6;
};

struct Script {
    std::map<long, engine::FrameInput> frames;
    std::multimap<long, Swipe> swipes;  // by the frame each starts in
    // The input of one frame: its events, then the touch events of the swipes running in it.
    engine::FrameInput inputFor(long frame) const;
};

// Throws ScriptError naming the line and what is wrong with it.
Script parseScript(std::istream& in, const std::string& name);
// The script in the file at `path`; throws ScriptError when it cannot be read or is wrong.
Script loadScript(const std::string& path);

// The simulated clock: `frames` frames of `dt` seconds each, every one handed its scripted input;
// it stops early when `frame` returns false.
void runSimulatedClock(const Script& script, long frames, double dt,
                       const std::function<bool(double dt, const engine::FrameInput& input)>& frame);

}  // namespace platform::headless
