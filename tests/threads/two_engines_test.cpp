// Two engines in two threads at once, each made as every program makes one and playing a game
// by script: built with ThreadSanitizer by `make test`, which fails on any race it reports
// (state one engine shares with another, written by either), and each engine must play exactly
// the game it plays alone.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/assembly.h"
#include "engine/audio.h"
#include "engine/store.h"
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"
#include "platform/headless/script.h"

namespace {

struct Played {
    std::vector<std::string> codes;   // the code of every game that ended
    long steps = 0;                   // the steps of the game in play at the end
    std::uint64_t trace = 0;          // every frame's trace, digested
    std::vector<std::string> sounds;  // the clips played, in turn
    std::uint64_t heard = 0;          // the first samples of each, digested
    friend bool operator==(const Played&, const Played&) = default;
};

void digest(std::uint64_t& h, std::uint64_t v) { h = (h ^ v) * 1099511628211ull; }

// Keeps time as the null backend does, and reads the start of every clip it is given as a
// device would: the clips made at their first play are made then.
class Listener : public engine::NullAudioBackend {
public:
    explicit Listener(Played& p) : p_(p) {}
    void play(int source, const engine::Clip& clip, bool loop, float volume) override {
        NullAudioBackend::play(source, clip, loop, volume);
        std::vector<std::int16_t> samples(4096);
        if (clip.streamed())
            samples.resize(clip.openStream()->read(samples.data(), samples.size()));
        else
            samples.assign(clip.samples.begin(), clip.samples.begin() + std::min(clip.samples.size(), samples.size()));
        p_.sounds.push_back(clip.name);
        for (const auto s : samples) digest(p_.heard, static_cast<std::uint16_t>(s));
    }

private:
    Played& p_;
};

// A player who turns now and then, runs into the Hard map's border, and plays again; the main
// menu's buttons, sounds and the high score come along.
constexpr const char* kScript =
    "20 key right\n45 key down\n70 key left\n100 key up\n400 press restartButton\n420 key left\n"
    "460 key down\n800 press restartButton\n830 key right\n";

Played play(std::uint64_t seed) {
    app::GameSetup setup;
    setup.sceneDirs = {SNAKE_SOURCE_SCENES};
    setup.seed = seed;
    setup.logToStderr = false;
    auto store = std::make_unique<engine::MemoryStore>();
    store->set("firstGameHint", 1);
    setup.store = std::move(store);
    Played p;
    setup.audio = std::make_unique<Listener>(p);
    auto e = app::makeEngine(std::move(setup));
    game::gameState(*e).replay.onGameRecorded = [&p](const std::string& code) { p.codes.push_back(code); };
#if SNAKE_TRACE
    e->onTrace = [&p](const nlohmann::json& frame) {
        for (const char c : frame.dump()) digest(p.trace, static_cast<unsigned char>(c));
    };
#endif
    e->loadFirstScene("MapHard");
    std::istringstream in(kScript);
    const auto script = platform::headless::parseScript(in, "two engines");
    platform::headless::runSimulatedClock(script, 1200, 1.0 / 60, [&](double dt, const engine::FrameInput& input) {
        app::runFrame(*e, dt, input, nullptr);
        return true;
    });
    if (const auto* map = e->findObjectOfType<game::MapController>()) p.steps = map->stepsTaken();
    return p;
}

}  // namespace

int main() {
    const std::uint64_t seeds[2] = {3, 11};
    // Together first, so that whatever either engine makes at its first use (a clip at its first
    // play, a table) is made by both at once; then each alone, as the measure.
    constexpr int kRounds = 3;
    std::vector<std::array<Played, 2>> together(kRounds);
    for (auto& round : together) {
        std::thread other([&] { round[1] = play(seeds[1]); });
        round[0] = play(seeds[0]);
        other.join();
    }
    const Played alone[2] = {play(seeds[0]), play(seeds[1])};
    int failures = 0;
    for (const auto& a : alone)
        if (a.codes.empty() || a.steps == 0 ||
            std::find(a.sounds.begin(), a.sounds.end(), "gameOver") == a.sounds.end()) {
            std::printf("a game alone ended none of its games (%zu), took no step (%ld) or was not heard ending\n",
                        a.codes.size(), a.steps);
            ++failures;
        }
    if (alone[0].codes == alone[1].codes) {
        std::printf("two seeds played the same games: the comparison below could not tell them apart\n");
        ++failures;
    }
    for (int r = 0; r < kRounds; ++r)
        for (int i = 0; i < 2; ++i)
            if (!(together[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)] == alone[i])) {
                std::printf("round %d: the engine of seed %llu played another game beside a second engine\n", r,
                            static_cast<unsigned long long>(seeds[i]));
                ++failures;
            }
    std::printf("two engines in two threads, %d rounds: %d failures (%zu and %zu games ended alone)\n", kRounds,
                failures, alone[0].codes.size(), alone[1].codes.size());
    return failures == 0 ? 0 : 1;
}
