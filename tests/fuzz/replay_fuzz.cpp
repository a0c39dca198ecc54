// Fuzz target: any bytes as a replay code, as a cut link or a forged file would bring them. A
// refusal with its reason is a fine outcome; a crash, a sanitizer report, a refusal without a
// reason, or a decoded replay that the encoder cannot write back letter for letter (the code is
// in the text it was read from) is not. Short replays that decode are played as well, whatever
// they ask of the rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/verify.h"
#include "game/replay/replay_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = game::replay::decode(text);
    if (!decoded.replay) {
        if (decoded.error.empty()) std::abort();
        return 0;
    }
    const auto written = game::replay::tryEncode(*decoded.replay);
    if (written.code.empty() || text.find(written.code) == std::string_view::npos) std::abort();
    const auto again = game::replay::decode(written.code);
    if (!again.replay || !(*again.replay == *decoded.replay)) std::abort();
    if (decoded.replay->steps.size() <= 600) (void)app::verifyReplay(*decoded.replay, SNAKE_SOURCE_SCENES);
    return 0;
}
