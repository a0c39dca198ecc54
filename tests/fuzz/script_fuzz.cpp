// Fuzz target: any bytes as an input script. A line the parser refuses (ScriptError) is a
// fine outcome; a crash, a sanitizer report or a runaway allocation is not.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const auto script = platform::headless::parseScript(in, "fuzz.txt");
        for (const auto& [frame, input] : script.frames) (void)script.inputFor(frame).pointers.size();
        // The first frames of every swipe and those around its last.
        for (const auto& [frame, swipe] : script.swipes)
            for (long f : {frame, frame + 1, frame + swipe.steps, frame + swipe.steps + 1})
                (void)script.inputFor(f).pointers.size();
    } catch (const platform::headless::ScriptError&) {
    }
    return 0;
}
