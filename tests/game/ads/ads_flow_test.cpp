// The maps' advertising as a player meets it: the calls at scene start, and the interstitial
// offered after a game over.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/ad_units.h"
#include "game/ads/house_ads.h"
#include "game/register.h"
#include "support/harness.h"
#include "support/recording_drawer.h"

namespace {

using nlohmann::json;
using testing_support::Harness;
using testing_support::has;
using testing_support::press;
using testing_support::tap;

// The seed whose first game-over draw on `scene` is `want`, found by playing it.
std::uint64_t seedWhoseDrawIs(int want, const char* scene = "MapEasy") {
    for (std::uint64_t seed = 1; seed < 200; ++seed) {
        Harness h(scene, seed);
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
    EXPECT_EQ(calls[1]["unit"], game::ad_units::kBannerHard);
    EXPECT_EQ(calls[3]["unit"], game::ad_units::kInterstitialHard);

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
    leaving.runSeconds(1);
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

TEST(AdsFlowTest, AnInterstitialSetsTheGameAsideAndAPendingLoadHappensBehindItWithoutPlay) {
    // Hard, seed 5: the snake dies at frame 75 with the draw that offers the interstitial, the
    // panel opens at 135 and the interstitial comes up at 255 unless the scene is left first.
    const float close = 600, closeY = 214;  // the close control's centre
    const float restart = 670, menu = 792;  // RESTART and MAIN MENU on the card, at x = 360
    const float resumeY = 610;
    struct Order {
        const char* what;
        std::map<int, engine::FrameInput> taps;
        // At frame 345, after every load and before a new game can end.
        const char* scene;
        bool adShown;
        bool paused;
    };
    const Order orders[] = {
        // The restart tap lands on the advertisement and does nothing; after closing, it restarts.
        {"ad, then a restart tap",
         {{260, tap(360, restart)}, {281, tap(close, closeY)}, {283, tap(360, restart)}},
         "MapHard",
         false,
         false},
        // A scripted press of RESUME, shown behind the advertisement, is ignored like a tap.
        {"restart tap, then the ad", {{225, tap(360, restart)}, {300, press("resumeButton")}}, "MapHard", true, true},
        {"ad closed during the load", {{225, tap(360, restart)}, {281, tap(close, closeY)}}, "MapHard", false, false},
        {"menu tap, then the ad", {{225, tap(360, menu)}}, "NewMainMenu", true, false},
    };
    for (const auto& o : orders) {
        Harness h("MapHard", 5);
        std::vector<json> frames;
        for (int f = 0; f <= 345; ++f) {
            auto it = o.taps.find(f);
            h.frame(it == o.taps.end() ? engine::FrameInput{} : it->second);
            frames.push_back(h.trace());
        }
        ASSERT_TRUE(frames[255]["interstitial"]) << o.what;
        for (std::size_t f = 256; f < frames.size(); ++f) {
            const json& t = frames[f];
            if (!t["interstitial"] || !t.contains("map")) continue;
            // Nothing plays under the advertisement: the game clock stands and the snake with it.
            ASSERT_EQ(t["timeScale"], 0.0) << o.what << ", frame " << f;
            ASSERT_EQ(t["gameTime"], frames[f - 1]["gameTime"]) << o.what << ", frame " << f;
        }
        const json& end = frames.back();
        EXPECT_EQ(end["scene"], o.scene) << o.what;
        EXPECT_EQ(end["interstitial"], o.adShown) << o.what;
        EXPECT_FALSE(has(end["shown"], "gameOverScene")) << o.what << ": a new scene";
        EXPECT_FALSE(has(end["shown"], "blackPanel")) << o.what << ": no fade or load under way";
        if (std::string(o.scene) == "MapHard") {
            EXPECT_EQ(end["timeScale"], o.paused ? 0.0 : 1.0) << o.what;
            EXPECT_EQ(has(end["shown"], "pausedMenu"), o.paused) << o.what;
        }
        if (!o.adShown) continue;
        // Closed, the advertisement gives back the screen as it is behind: the paused menu, or
        // the main menu, whose buttons answer taps again.
        h.frame(tap(close, closeY));
        EXPECT_FALSE(h.trace()["interstitial"]) << o.what;
        if (o.paused) {
            h.runSeconds(2);
            EXPECT_EQ(h.e->timeScale(), 0.0) << o.what << ": only RESUME brings play back";
            h.frame(tap(360, resumeY));
            h.runSeconds(4);
            EXPECT_EQ(h.e->timeScale(), 1.0) << o.what;
        } else {
            const json buttons = h.trace()["buttons"];
            EXPECT_FALSE(buttons.empty()) << o.what;
        }
    }
}

// The map a scene is, in the words the ads would use for it.
struct Shown {
    const char* scene;
    const char* word;
};
constexpr Shown kMaps[] = {{"MapEasy", "EASY"}, {"MapHard", "HARD"}, {"PlayinScene", "ULTRA"}};

// The texts the ads draw this frame (the banner's at the foot, or a full-screen one's), and the
// map they name.
std::optional<Shown> advertised(const Harness& h, bool fullScreen) {
    testing_support::RecordingDrawer d;
    h.e->draw(d);
    std::optional<Shown> named;
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
        if (!fullScreen && d.textAt[i].y < 1168) continue;
        for (const Shown& m : kMaps)
            if (d.texts[i].find(m.word) != std::string::npos) {
                EXPECT_FALSE(named && std::string(named->word) != m.word) << "two maps advertised";
                named = m;
            }
    }
    return named;
}

// Where the banner's PLAY pill is, as the player sees it.
std::optional<engine::Vec2f> playPill(const Harness& h) {
    testing_support::RecordingDrawer d;
    h.e->draw(d);
    for (std::size_t i = 0; i < d.texts.size(); ++i)
        if (d.texts[i] == "PLAY" && d.textAt[i].y > 1168) return d.textAt[i];
    return std::nullopt;
}

TEST(AdsFlowTest, AnInterstitialTakesNoTapInItsFirstMomentsAndATapBegunBeforeGoesWhereItWasAimed) {
    // Hard, seed 5: the interstitial comes up in frame 255, over the game-over card.
    const auto upTo = [](Harness& h, int frame) {
        while (h.e->clock.frame < frame) h.run(1);
    };
    // A tap on its close control on every frame of its first two thirds of a second, in frames
    // of 1/64 s: none closes it before 0.4 s, each closes it after.
    for (int j = 0; j <= 42; ++j) {
        Harness h("MapHard", 5);
        upTo(h, 255);
        ASSERT_TRUE(h.e->ads().interstitialShown());
        const auto close = dynamic_cast<game::HouseAdService&>(h.e->ads()).closeRect();
        for (int k = 0; k < j; ++k) h.e->frame(1.0 / 64, {});
        h.e->frame(1.0 / 64, tap(close.x + close.w / 2, close.y + close.h / 2));
        EXPECT_EQ(!h.e->ads().interstitialShown(), j / 64.0 >= 0.4) << j << "/64 s after it came up";
    }
    // A finger that landed on RESTART a moment before the interstitial came up and lifts a
    // moment after restarts the game, at every frame of that moment.
    for (int downAt = 252; downAt <= 255; ++downAt)
        for (int upAt = 256; upAt <= 262; upAt += 2) {
            Harness h("MapHard", 5);
            upTo(h, downAt - 1);
            const auto t = h.trace();
            std::array<float, 4> r{};
            for (const auto& b : t["buttons"])
                if (b["name"] == "restartButton") r = b["rect"].get<std::array<float, 4>>();
            ASSERT_GT(r[2], 0) << "no restart button on the card";
            const float x = r[0] + r[2] / 2, y = r[1] + r[3] / 2;
            engine::FrameInput down, up;
            down.pointers.push_back({engine::PointerEvent::Type::Down, 1, x, y});
            up.pointers.push_back({engine::PointerEvent::Type::Up, 1, x, y});
            h.frame(down);
            upTo(h, upAt - 1);
            ASSERT_TRUE(h.e->ads().interstitialShown());
            h.frame(up);
            h.runSeconds(1.5);
            const std::string what = "down in frame " + std::to_string(downAt) + ", up in " + std::to_string(upAt);
            EXPECT_FALSE(h.shown("gameOverScene")) << what << ": the restart was lost";
            EXPECT_EQ(h.e->scene().name, "MapHard") << what;
            EXPECT_TRUE(h.e->ads().interstitialShown()) << what << ": the tap closed the advertisement";
        }
}

TEST(AdsFlowTest, TheBannerAndTheInterstitialAdvertiseAMapOtherThanTheOneOnScreen) {
    for (const Shown& map : kMaps) {
        const auto seed = seedWhoseDrawIs(2, map.scene);
        ASSERT_NE(seed, 0u) << map.scene;
        Harness h(map.scene, seed);
        h.runSeconds(2.5);
        ASSERT_TRUE(h.trace()["banner"].get<bool>()) << map.scene;
        const auto banner = advertised(h, false);
        ASSERT_TRUE(banner.has_value()) << map.scene << ": the banner names no map";
        EXPECT_STRNE(banner->scene, map.scene) << "the banner advertises the map on screen";
        h.map().gameOver();
        for (int f = 0; f < 400 && !h.trace()["interstitial"]; ++f) h.run(1);
        ASSERT_TRUE(h.trace()["interstitial"].get<bool>()) << map.scene;
        const auto full = advertised(h, true);
        ASSERT_TRUE(full.has_value()) << map.scene << ": the interstitial names no map";
        EXPECT_STRNE(full->scene, map.scene) << "the interstitial advertises the map on screen";
    }
}

TEST(AdsFlowTest, PlayOnTheBannerPausesAGameInPlayAndAsksBeforeLeavingIt) {
    Harness h("MapEasy");
    h.runSeconds(2);
    const auto pill = playPill(h);
    ASSERT_TRUE(pill.has_value());
    const auto banner = advertised(h, false);
    ASSERT_TRUE(banner.has_value());
    const json snake = h.trace()["map"]["snake"];
    h.frame(tap(pill->x, pill->y));
    // Paused at once, and asked; the paused menu waits under the question.
    EXPECT_EQ(h.trace()["timeScale"], 0);
    EXPECT_TRUE(h.shown("leaveConfirm"));
    EXPECT_FALSE(h.shown("resumeButton"));
    h.runSeconds(1);
    EXPECT_EQ(h.trace()["map"]["snake"], snake) << "the snake moved while the player was asked";
    EXPECT_EQ(h.trace()["scene"], "MapEasy");
    // STAY: the question goes, the game stays paused with its menu.
    h.frame(press("stayButton"));
    EXPECT_FALSE(h.shown("leaveConfirm"));
    EXPECT_TRUE(h.shown("resumeButton"));
    h.runSeconds(1);
    EXPECT_EQ(h.trace()["timeScale"], 0);
    EXPECT_EQ(h.trace()["scene"], "MapEasy");
    // Asked again from the paused game, GO leaves for the advertised map.
    h.frame(tap(pill->x, pill->y));
    EXPECT_TRUE(h.shown("leaveConfirm"));
    h.frame(press("goButton"));
    h.runSeconds(1.2);
    EXPECT_EQ(h.trace()["scene"], banner->scene);
}

TEST(AdsFlowTest, PlayOnTheBannerOverAGameOverCardLoadsTheAdvertisedMap) {
    // Hard kills a snake that is left alone within a few seconds.
    Harness h("MapHard");
    for (int f = 0; f < 600 && !h.map().gameIsOver(); ++f) h.run(1);
    ASSERT_TRUE(h.map().gameIsOver());
    h.runSeconds(1.1);
    ASSERT_TRUE(h.shown("gameOverScene"));
    const auto pill = playPill(h);
    const auto banner = advertised(h, false);
    ASSERT_TRUE(pill && banner);
    h.frame(tap(pill->x, pill->y));
    EXPECT_FALSE(h.shown("leaveConfirm")) << "nothing is lost: no question";
    h.runSeconds(1.2);
    EXPECT_EQ(h.trace()["scene"], banner->scene);
}

}  // namespace
