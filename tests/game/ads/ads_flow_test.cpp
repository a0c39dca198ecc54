#include <gtest/gtest.h>

#include "game/register.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::Harness;
using testing_support::press;

bool has(const json& list, const std::string& entry) {
    for (const auto& e : list)
        if (e == entry) return true;
    return false;
}

// The seed whose first game-over draw on MapEasy is `want`, found by playing it.
std::uint64_t seedWhoseDrawIs(int want) {
    for (std::uint64_t seed = 1; seed < 200; ++seed) {
        Harness h("MapEasy", seed);
        h.run(1);
        h.map().gameOver();
        const json t = h.trace();
        if (!t["log"].empty() && t["log"][0] == std::to_string(want)) return seed;
    }
    return 0;
}

TEST(SoundAdsFlowTest, FruitAndGameOverSoundsPlayAndTheMusicRunsOnAcrossScenes) {
    Harness h("NewMainMenu");
    h.runSeconds(1);
    ASSERT_TRUE(h.trace()["music"]["playing"]);
    h.frame(press("playButton"));
    h.runSeconds(1.5);
    ASSERT_EQ(h.trace()["scene"], "MapEasy");
    double position = h.trace()["music"]["position"];
    EXPECT_GT(position, 2.0) << "the menu's music played on, not restarted";

    auto& m = h.map();
    m.MoveSnakeHead(m.fruitCells()[1]);
    EXPECT_TRUE(has(h.trace()["audio"], "CollectSound:fruit"));
    h.run(1);
    m.MoveSnakeHead(m.rainbowCell());  // the start-up rainbow fruit is still on the board
    EXPECT_TRUE(has(h.trace()["audio"], "CollectSound:fruit"));
    EXPECT_EQ(h.trace()["map"]["ranbowCount"], 2);
    h.run(1);
    m.gameOver();
    EXPECT_TRUE(has(h.trace()["audio"], "gameOverSound:gameOver"));

    h.frame(press("mainMenuButton"));
    h.runSeconds(1.5);
    ASSERT_EQ(h.trace()["scene"], "NewMainMenu");
    EXPECT_GT(h.trace()["music"]["position"].get<double>(), position + 1.0);
    int musicObjects = 0;
    h.e->forEachObject([&](engine::GameObject& o) { musicObjects += o.getBehaviour("MusicScript") ? 1 : 0; });
    EXPECT_EQ(musicObjects, 1) << "the menu's second music object went away at once";

    // The global pause silences the music and every sound started while it holds.
    h.e->audio().setPaused(true);
    position = h.trace()["music"]["position"];
    h.runSeconds(1);
    EXPECT_EQ(h.trace()["music"]["position"], position);
}

TEST(SoundAdsFlowTest, AdCallsAtSceneStartAndNoneWithoutAds) {
    Harness h("MapHard");
    h.run(1);
    const json calls = h.trace()["ads"];
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c["call"]);
    EXPECT_EQ(names, (std::vector<std::string>{"initialize", "createBanner", "loadBanner", "createInterstitial",
                                               "loadInterstitial"}));
    EXPECT_EQ(calls[1]["unit"], SNAKE_AD_BANNER_HARD);
    EXPECT_EQ(calls[3]["unit"], SNAKE_AD_INTERSTITIAL_HARD);

    Harness adFree("PlayinScene", 7, {std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree", SNAKE_SOURCE_SCENES});
    for (int f = 0; f < 400; ++f) {
        if (f == 10) adFree.map().gameOver();
        adFree.run(1);
        ASSERT_TRUE(adFree.trace()["ads"].empty()) << "frame " << f;
    }
}

TEST(SoundAdsFlowTest, InterstitialIsOfferedOnATwoShownAfterThreeSecondsAndClosesToThePanel) {
    const auto seed = seedWhoseDrawIs(2);
    ASSERT_NE(seed, 0u);
    Harness h("MapEasy", seed);
    h.runSeconds(2.5);  // long enough for the interstitial to load
    h.map().gameOver();
    int frames = 0;
    while (!h.trace()["interstitial"] && frames < 400) {
        h.run(1);
        ++frames;
    }
    EXPECT_EQ(frames, 180);
    EXPECT_TRUE(h.shown("gameOverScene")) << "shown over the game-over panel";
    // The close control takes the touch; the game-over panel is back.
    bool closed = false;
    for (float y = 0; y < 1280 && !closed; y += 8)
        for (float x = 0; x < 720 && !closed; x += 8) {
            if (!h.e->ads().press(x, y)) break;
            closed = !h.e->ads().interstitialShown();
        }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(h.shown("gameOverScene"));

    // Never loaded: the offer lapses. Left within three seconds: nothing is shown.
    Harness failing("MapEasy", seed, {SNAKE_SOURCE_SCENES}, game::makeAdService(false, true));
    failing.runSeconds(2.5);
    failing.map().gameOver();
    failing.runSeconds(4);
    EXPECT_FALSE(failing.trace()["interstitial"]);
    EXPECT_TRUE(failing.shown("gameOverScene"));
    Harness leaving("MapEasy", seed);
    leaving.runSeconds(2.5);
    leaving.map().gameOver();
    leaving.frame(press("restartButton"));
    leaving.runSeconds(4);
    EXPECT_FALSE(leaving.trace()["interstitial"]);

    // Draws other than 2 change nothing.
    const auto other = seedWhoseDrawIs(3);
    Harness three("MapEasy", other);
    three.runSeconds(2.5);
    three.map().gameOver();
    three.runSeconds(4);
    EXPECT_FALSE(three.trace()["interstitial"]);
}

}  // namespace
