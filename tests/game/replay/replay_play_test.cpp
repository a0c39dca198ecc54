// A game played by keys replays exactly: the same cells, fruit, rainbow, score and death at
// every step, whatever the frame rate it was played at and however long it was paused.
#include <gtest/gtest.h>

#include "app/verify.h"
#include "support/bot.h"
#include "support/harness.h"

namespace {

using namespace testing_support;

struct Played {
    std::string code;                   // from the trace of the frame in which the game ended
    std::vector<std::uint32_t> hashes;  // the state after every step, as the game went
    int score = 0, length = 0;
    long steps = 0;
};

// The bot plays until the game is over, pausing with the pause button at 0.5 s of play for
// `pauseSeconds` of real time.
Played play(const std::string& scene, const std::vector<std::filesystem::path>& dirs, double dt, double pauseSeconds,
            std::uint64_t seed, bool adFree = false) {
    // The ad-free edition runs without an ad service.
    Harness h(scene, seed, dirs, adFree ? std::make_unique<engine::NullAdService>() : nullptr);
    Played p;
    auto keep = [&](const game::MapController& m) { p.hashes.push_back(app::stateHash(m)); };
    game::gameState(*h.e).replay.onStep = keep;
    Bot bot;
    const int pauseAt = static_cast<int>(0.5 / dt), resumeAt = pauseAt + static_cast<int>(pauseSeconds / dt);
    for (int f = 0; f < 2000000 && p.code.empty(); ++f) {
        engine::FrameInput in = bot.next(h.map());
        if (pauseSeconds > 0 && f == pauseAt) in.presses.push_back("pauseButton");
        if (pauseSeconds > 0 && f == resumeAt) in.presses.push_back("resumeButton");
        h.e->frame(dt, in);
        if (h.map().gameIsOver()) {
            const auto t = h.trace();
            if (t.contains("replay")) p.code = t["replay"];
        }
    }
    p.score = h.map().score();
    p.length = static_cast<int>(h.map().snakeCells().size());
    p.steps = h.map().stepsTaken();
    return p;
}

const std::filesystem::path kScenes = SNAKE_SOURCE_SCENES;

TEST(ReplayPlay, AGameReplaysStepForStepAtAnyFrameRate) {
    struct Case {
        const char* scene;
        bool adFree;
        double dt;
        double pause;  // seconds paused: the start's rainbow fruit runs out meanwhile
    };
    const Case cases[] = {
        {"MapEasy", false, 1.0 / 30, 6},
        {"MapHard", false, 1.0 / 144, 6},
        {"PlayinScene", false, 1.0 / 60, 0},
        {"PlayinScene", true, 1.0 / 20, 6},  // frames slower than steps, in the ad-free edition
    };
    for (const auto& c : cases) {
        std::vector<std::filesystem::path> dirs;
        if (c.adFree) dirs.push_back(kScenes / "adfree");
        dirs.push_back(kScenes);
        const Played p = play(c.scene, dirs, c.dt, c.pause, 3, c.adFree);
        ASSERT_FALSE(p.code.empty()) << c.scene << ": the game-over frame carries its code";
        ASSERT_GT(p.score, 30) << c.scene << ": the bot ate, so placements and colours were drawn";
        const auto decoded = game::replay::decode(p.code);
        ASSERT_TRUE(decoded.replay) << decoded.error;
        if (c.pause > 0) {
            EXPECT_FALSE(decoded.replay->expiries.empty()) << c.scene << ": the pause's rainbow time";
        }
        EXPECT_EQ(decoded.replay->adFree, c.adFree);
        const auto v = app::verifyReplay(*decoded.replay, true);
        ASSERT_EQ(v.error, "") << c.scene;
        EXPECT_EQ(v.score, p.score) << c.scene;
        EXPECT_EQ(v.length, p.length) << c.scene;
        EXPECT_EQ(v.steps, p.steps) << c.scene;
        EXPECT_TRUE(v.over) << c.scene;
        ASSERT_EQ(v.stepHashes.size(), p.hashes.size()) << c.scene;
        for (std::size_t i = 0; i < p.hashes.size(); ++i)
            ASSERT_EQ(v.stepHashes[i], p.hashes[i]) << c.scene << ": step " << i << " differs";
    }
}

TEST(ReplayPlay, TheRainbowsTimeIsPartOfTheRecord) {
    // Played again without its rainbow times, the same steering makes another game: the
    // rainbow fruit that ran out during the pause would still be there to eat.
    const Played p = play("MapEasy", {kScenes}, 1.0 / 60, 6, 3);
    auto r = *game::replay::decode(p.code).replay;
    ASSERT_FALSE(r.expiries.empty());
    r.expiries.clear();
    EXPECT_NE(app::verifyOnEngine(r, kScenes, true).stepHashes, p.hashes);
    // The verifier refuses it: that other game does not end where the code says.
    EXPECT_NE(app::verifyReplay(r).error, "");
}

TEST(ReplayPlay, AReplayOfAnotherBoardOrMapIsRefused) {
    const Played p = play("MapHard", {kScenes}, 1.0 / 60, 0, 5);
    auto r = *game::replay::decode(p.code).replay;
    auto otherBoard = r;
    if (otherBoard.fingerprint != 0)
        otherBoard.fingerprint ^= 1;
    else
        otherBoard.board ^= 1;
    EXPECT_NE(app::verifyReplay(otherBoard).error.find("another board"), std::string::npos);
    auto otherMap = r;
    otherMap.map = "MapEasy";
    EXPECT_NE(app::verifyReplay(otherMap).error, "");
}

}  // namespace
