// Fuzz target: any bytes as the body of a replay code, sealed here with their own checksum so
// that random input gets past it to the decoder. A refusal with its reason is a fine outcome; a
// crash, a sanitizer report, a refusal without a reason, or a body that is read although the
// encoder would not write the same letters from what was read, is not: a code has exactly one
// reading, and every reading a code the game can open again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/replay/replay_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string code = game::replay::seal(std::vector<std::uint8_t>(data, data + size));
    const auto decoded = game::replay::decode(code);
    if (!decoded.replay) {
        if (decoded.error.empty()) std::abort();
        return 0;
    }
    const auto again = game::replay::tryEncode(*decoded.replay);
    if (again.code != code) {
        std::fprintf(stderr, "read %s\nwritten back as %s (%s)\n", code.c_str(), again.code.c_str(),
                     again.error.c_str());
        std::abort();
    }
    return 0;
}
