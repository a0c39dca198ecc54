// The layout follows the screen: portrait and landscape phones and tablets, changed live, with
// every control big enough for a thumb and a turn of the phone during play pausing the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/ads/house_ads.h"
#include "game/screen_layout.h"
#include "platform/headless/script.h"
#include "support/harness.h"
#include "support/recording_drawer.h"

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

// Where each text is drawn and how large, to find how far it reaches.
struct TextRecorder : testing_support::RecordingDrawer {
    struct Text {
        std::string text;
        engine::Rect box;
    };
    std::vector<Text> placed;
    void drawText(std::string_view text, engine::Vec2f at, float size, engine::Color c, engine::Align align,
                  bool bold) override {
        RecordingDrawer::drawText(text, at, size, c, align, bold);
        const float w = engine::estimateTextWidth(text, size, bold);
        const float x = align == engine::Align::Left ? at.x : align == engine::Align::Right ? at.x - w : at.x - w / 2;
        placed.push_back({std::string(text), {x, at.y - size / 2, w, size}});
    }
};

TEST(LayoutTest, EveryCardButtonAndTextLiesInsideTheScreenOfEveryShape) {
    const Screen screens[] = {{390, 844}, {360, 640}, {844, 390}, {768, 1024}, {1024, 768}};
    struct View {
        const char* what;
        const char* scene;
        const char* press;  // pressed once the screen has its shape, or ""
        int frames;         // played after that
        bool newBest;       // the game ends with a better score than the map's best
    };
    // Without steering the snake reaches Hard's deadly edge within two seconds.
    const View views[] = {
        {"the menu", "NewMainMenu", "", 2, false},
        {"the settings", "SettingsScene", "", 2, false},
        {"Easy in play", "MapEasy", "", 2, false},
        {"Easy paused", "MapEasy", "pauseButton", 2, false},
        {"the countdown", "MapEasy", "resumeButton", 90, false},
        {"Hard's game-over card", "MapHard", "", 240, false},
        {"Hard's game-over card with NEW BEST", "MapHard", "", 240, true},
        {"Ultra's game-over card", "PlayinScene", "", 360, false},
    };
    for (const auto& s : screens)
        for (const auto& v : views) {
            const std::string at = std::string(v.what) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h);
            Harness h(v.scene);
            h.run(2);
            turnTo(h, s);
            h.run(2);
            // A turn to landscape pauses play: the paused card is then what a countdown leaves from.
            if (h.shown("pausedMenu") && std::string(v.press) != "resumeButton") {
                h.frame(testing_support::press("resumeButton"));
                h.runSeconds(5);
            }
            if (std::string(v.press) == "resumeButton" && !h.shown("pausedMenu"))
                h.frame(testing_support::press("pauseButton"));
            if (v.newBest) h.scoreValue(h.trace()["map"]["class"].get<std::string>()) = 500;
            if (*v.press) h.frame(testing_support::press(v.press));
            h.run(v.frames);
            if (v.newBest) {
                ASSERT_TRUE(h.shown("newBest")) << at;
            }
            const auto t = h.trace();
            const float cw = t["canvas"][0], ch = t["canvas"][1];
            auto inside = [&](engine::Rect r, const std::string& what) {
                EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.x + r.w <= cw + 0.5f && r.y + r.h <= ch + 0.5f)
                    << at << ": " << what << " reaches out of the screen, at " << r.x << "," << r.y << " " << r.w << "x"
                    << r.h;
            };
            for (const auto& b : t["buttons"]) {
                const auto r = b["rect"].get<std::array<float, 4>>();
                inside({r[0], r[1], r[2], r[3]}, "button " + b["name"].get<std::string>());
            }
            h.e->forEachObject([&](engine::GameObject& o) {
                if (o.activeInHierarchy() && o.inUi() && o.name.size() > 4 &&
                    o.name.compare(o.name.size() - 4, 4, "Card") == 0)
                    inside(h.e->canvasRect(o), "card " + o.name);
            });
            TextRecorder d;
            h.e->draw(d);
            for (const auto& text : d.placed) inside(text.box, "text \"" + text.text + "\"");
        }
}

// Whatever is drawn as a pill (a rectangle rounded almost to its ends) is pressed by a thumb
// as a button: in every scene, each such shape is a button.
void pillsArePressable(const nlohmann::json& o, const std::string& where, int& pills) {
    if (o.contains("visual") && o["visual"].value("shape", "") == "roundRect") {
        const auto& v = o["visual"];
        const float w = v["size"][0], h = v["size"][1], r = v.value("radius", 0.0f);
        if (r >= 0.4f * std::min(w, h)) {
            ++pills;
            EXPECT_TRUE(o.contains("button")) << where << ": " << o.value("name", "") << " looks pressable and is not";
        }
    }
    for (const auto& c : o.value("children", nlohmann::json::array())) pillsArePressable(c, where, pills);
}

TEST(LayoutTest, EveryPillInEveryScenePressesSomething) {
    int pills = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(SNAKE_SOURCE_SCENES)) {
        if (f.path().extension() != ".json") continue;
        std::ifstream in(f.path());
        const auto scene = nlohmann::json::parse(in);
        for (const char* list : {"objects", "templates"})
            for (const auto& o : scene.value(list, nlohmann::json::array()))
                pillsArePressable(o, f.path().filename().string(), pills);
    }
    EXPECT_GT(pills, 0) << "PLAY and the pause button are pills";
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

// The engine places the board where the game's layout says: on a landscape screen the game puts
// it in the square on the left, and a rule that puts it on the right moves it there.
TEST(LayoutTest, TheBoardStandsWhereTheGamesLayoutPutsIt) {
    Harness h("MapEasy");
    h.run(2);
    turnTo(h, {844, 390});
    h.run(2);
    const engine::Vec2i canvas = h.e->screenSize();
    ASSERT_GT(canvas.x, canvas.y);
    auto boardCentre = [&h] {
        const engine::Rect r = h.e->canvasRect(*h.e->findByName("boardSurface"));
        return engine::Vec2f{r.x + r.w / 2, r.y + r.h / 2};
    };
    const engine::Rect left = game::screenLayout(canvas).board;
    EXPECT_EQ(left.x, 0);
    EXPECT_EQ(left.w, left.h) << "a square";
    EXPECT_NEAR(boardCentre().x, left.x + left.w / 2, 1);
    EXPECT_NEAR(boardCentre().y, left.y + left.h / 2, 1);
    h.e->setScreenLayout([](engine::Vec2i c) {
        const auto w = static_cast<float>(c.x), side = static_cast<float>(c.y);
        return engine::ScreenLayout{c.x > c.y, {w - side, 0, side, side}, {0, 0, w - side, side}};
    });
    EXPECT_NEAR(boardCentre().x, static_cast<float>(canvas.x) - static_cast<float>(canvas.y) / 2, 1);
}

}  // namespace
