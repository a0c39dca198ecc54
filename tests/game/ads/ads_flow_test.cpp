// The maps' advertising as a player meets it: the calls at scene start, and the interstitial
// offered after a game over.
#include <gtest/gtest.h>

#include "game/register.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::Harness;
using testing_support::press;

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

TEST(AdsFlowTest, AdCallsAtSceneStartAndNoneWithoutAds) {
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

TEST(AdsFlowTest, InterstitialIsOfferedOnATwoShownAfterThreeSecondsAndClosesToThePanel) {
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
