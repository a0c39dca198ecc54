// The layout follows the screen: portrait and landscape phones and tablets, changed live, with
// every control big enough for a thumb and a turn of the phone during play pausing the game.
#include <gtest/gtest.h>

#include <sstream>

#include "game/ads/house_ads.h"
#include "platform/headless/script.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;

struct Screen {
    int w, h;  // CSS pixels
};

// The screen takes this shape in the next frame, as a turned phone or a resized window does.
void turnTo(Harness& h, Screen s) {
    std::istringstream in("0 screen " + std::to_string(s.w) + " " + std::to_string(s.h));
    h.frame(platform::headless::parseScript(in, "test").inputFor(0));
}

// CSS pixels per canvas pixel once the canvas is fitted into the screen.
double cssScale(const nlohmann::json& trace, Screen s) {
    const double cw = trace["canvas"][0], ch = trace["canvas"][1];
    return std::min(s.w / cw, s.h / ch);
}

TEST(LayoutTest, EveryControlOfEveryScreenIsAThumbWideInBothOrientations) {
    const Screen screens[] = {{390, 844}, {360, 640}, {844, 390}, {768, 1024}, {1024, 768}};
    struct View {
        const char* scene;
        const char* press;  // a button pressed first, to reach the screen, or ""
        int frames;         // played before the look
    };
    // The menu, the three maps in play, paused, and Hard's game-over card (with no steering
    // the snake reaches Hard's deadly edge within two seconds).
    const View views[] = {
        {"NewMainMenu", "", 2},        {"MapEasy", "", 2},   {"MapHard", "", 2},       {"PlayinScene", "", 2},
        {"MapEasy", "pauseButton", 2}, {"MapHard", "", 240}, {"SettingsScene", "", 2}, {"LeaderboardScene", "", 2}};
    for (const auto& s : screens) {
        for (const auto& v : views) {
            Harness h(v.scene);
            // Laid out first for the design screen, then turned live to this one.
            h.run(2);
            turnTo(h, s);
            h.run(2);
            // A turn to landscape pauses play: RESUME and its countdown bring it back.
            if (h.shown("pausedMenu")) {
                h.frame(testing_support::press("resumeButton"));
                h.runSeconds(5);
                ASSERT_FALSE(h.shown("pausedMenu"));
            }
            if (*v.press) h.frame(testing_support::press(v.press));
            h.run(v.frames);
            const auto t = h.trace();
            const double k = cssScale(t, s);
            const float cw = t["canvas"][0], ch = t["canvas"][1];
            const bool landscape = s.w > s.h;
            EXPECT_EQ(landscape, cw > ch) << s.w << "x" << s.h;
            for (const auto& b : t["buttons"]) {
                const auto r = b["rect"].get<std::array<float, 4>>();
                const std::string what = std::string(v.scene) + " " + std::string(b["name"]) + " at " +
                                         std::to_string(s.w) + "x" + std::to_string(s.h);
                EXPECT_GE(std::min(r[2], r[3]) * k, 48) << what;
                EXPECT_TRUE(r[0] >= 0 && r[1] >= 0 && r[0] + r[2] <= cw && r[1] + r[3] <= ch) << what;
                // In landscape the board has the square on the left to itself.
                const bool inPlay = std::string(v.scene).rfind("Map", 0) == 0 || std::string(v.scene) == "PlayinScene";
                // The advertised maps show the banner, which takes every touch that lands on it.
                if (inPlay) {
                    const auto banner = game::HouseAdService::bannerRect({static_cast<int>(cw), static_cast<int>(ch)});
                    const bool under = r[0] < banner.x + banner.w && banner.x < r[0] + r[2] &&
                                       r[1] < banner.y + banner.h && banner.y < r[1] + r[3];
                    EXPECT_FALSE(under) << what << " lies under the banner";
                }
                if (landscape && inPlay && !*v.press && v.frames < 100) {
                    EXPECT_GE(r[0], ch) << what << " stands on the board";
                }
            }
        }
    }
}

TEST(LayoutTest, ATurnOfThePhoneDuringPlayPausesAndAResizeOfTheSameShapeDoesNot) {
    struct Case {
        const char* what;
        Screen from, to;
        bool paused;
    };
    const Case cases[] = {
        {"portrait to landscape", {390, 844}, {844, 390}, true},
        {"landscape to portrait", {844, 390}, {390, 844}, true},
        {"a taller portrait window", {390, 844}, {360, 640}, false},
        {"a wider landscape window", {844, 390}, {1024, 768}, false},
    };
    for (const auto& c : cases) {
        Harness h("MapEasy");
        turnTo(h, c.from);
        h.run(30);
        ASSERT_FALSE(h.shown("pausedMenu")) << c.what;
        const auto before = h.trace()["canvas"];
        turnTo(h, c.to);
        EXPECT_NE(h.trace()["canvas"], before) << c.what << ": the layout follows the new shape";
        EXPECT_EQ(h.shown("pausedMenu"), c.paused) << c.what;
        EXPECT_EQ(h.e->timeScale(), c.paused ? 0.0 : 1.0) << c.what;
    }
}

}  // namespace
