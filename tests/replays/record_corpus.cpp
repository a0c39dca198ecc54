// Writes the replay corpus: games played natively by the test bot with the arrow keys, on every
// map, at several frame rates and with pauses across the rainbow fruit's expiry, each with what
// the game itself showed after every step. `make test` replays them in both builds.
//   build/ci/snake_record_corpus > tests/replays/corpus.json
#include <climits>
#include <cstdio>

#include "app/verify.h"
#include "support/bot.h"
#include "support/harness.h"

namespace {

struct Game {
    const char* name;
    const char* scene;
    bool adFree;
    std::uint64_t seed;
    double dt;
    double pauseAt, pauseFor;  // seconds of play before the pause, seconds of real time paused
    int eatUntil;
    long giveUpAfter;
};

const Game kGames[] = {
    {"easy-30fps-paused-over-the-rainbow", "MapEasy", false, 1, 1.0 / 30, 0.5, 6, INT_MAX, 900},
    {"easy-60fps-long", "MapEasy", false, 2, 1.0 / 60, 20, 5, 150, 1600},
    {"hard-144fps", "MapHard", false, 3, 1.0 / 144, 0, 0, INT_MAX, 1200},
    {"hard-60fps-paused", "MapHard", false, 4, 1.0 / 60, 3, 8, INT_MAX, 700},
    {"ultra-60fps", "PlayinScene", false, 5, 1.0 / 60, 0, 0, INT_MAX, 1000},
    {"ultra-20fps-frames-slower-than-steps", "PlayinScene", false, 6, 1.0 / 20, 1, 5, INT_MAX, 800},
    {"adfree-60fps", "PlayinScene", true, 7, 1.0 / 60, 0.5, 6, INT_MAX, 900},
    {"hard-edge-first-step", "MapHard", false, 8, 1.0 / 60, 0, 0, INT_MAX, 0},
};

}  // namespace

int main() {
    using namespace testing_support;
    const std::filesystem::path scenes = SNAKE_SOURCE_SCENES;
    nlohmann::ordered_json games = nlohmann::ordered_json::array();
    for (const auto& g : kGames) {
        std::vector<std::filesystem::path> dirs;
        if (g.adFree) dirs.push_back(scenes / "adfree");
        dirs.push_back(scenes);
        Harness h(g.scene, g.seed, dirs, g.adFree ? std::make_unique<engine::NullAdService>() : nullptr);
        std::vector<std::uint32_t> hashes;
        auto keep = [&](const game::MapController& m) { hashes.push_back(app::stateHash(m)); };
        game::gameState(*h.e).replay.onStep = keep;
        Bot bot(g.eatUntil, g.giveUpAfter);
        const long pauseAt = g.pauseFor > 0 ? static_cast<long>(g.pauseAt / g.dt) : -1;
        const long resumeAt = pauseAt + static_cast<long>(g.pauseFor / g.dt);
        std::string code;
        for (long f = 0; f < 5000000 && code.empty(); ++f) {
            engine::FrameInput in = bot.next(h.map());
            if (f == pauseAt) in.presses.push_back("pauseButton");
            if (f == resumeAt) in.presses.push_back("resumeButton");
            h.e->frame(g.dt, in);
            code = game::gameState(*h.e).replay.lastCode;
        }
        const auto& m = h.map();
        const auto verified = app::verifyCode(code);
        nlohmann::ordered_json j;
        j["name"] = g.name;
        j["code"] = code;
        j["map"] = m.variant().className;
        j["score"] = m.score();
        j["length"] = m.snakeCells().size();
        j["steps"] = m.stepsTaken();
        j["over"] = m.gameIsOver();
        // The one figure the game itself does not show step by step: the native replay's.
        j["gameSeconds"] = verified.gameSeconds;
        j["stepHashes"] = app::hexHashes(hashes);
        games.push_back(std::move(j));
        std::fprintf(stderr, "%s: %s, score %d, %ld steps, %zu characters\n", g.name, g.scene, m.score(),
                     m.stepsTaken(), code.size());
    }
    nlohmann::ordered_json out;
    out["about"] =
        "Games played natively by the test bot; each replay must reach the same state after every step "
        "(stepHashes, eight hex digits a step) and the same end, in both builds. Written by "
        "snake_record_corpus.";
    out["rules"] = game::replay::kRulesVersion;
    out["games"] = std::move(games);
    std::printf("%s\n", out.dump(1).c_str());
    return 0;
}
