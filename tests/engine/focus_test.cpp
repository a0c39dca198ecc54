// Keyboard focus on every screen with buttons, driven by keys as a player presses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli.h"
#include "support/harness.h"

namespace {

using engine::Key;
using nlohmann::json;
using testing_support::Harness;
using testing_support::key;
using testing_support::tap;

json focusOf(const Harness& h) { return h.trace()["focus"]; }

// Presses the keys one frame each and gives the focused button after each.
std::vector<std::string> walk(Harness& h, const std::vector<Key>& keys) {
    std::vector<std::string> out;
    for (Key k : keys) {
        h.frame(key(k));
        const json f = focusOf(h);
        out.push_back(f.is_string() ? f.get<std::string>() : "");
    }
    return out;
}

// Frames until the trace's scene is `scene`, at most `limit`; false if it never came.
bool reachScene(Harness& h, const std::string& scene, int limit = 240) {
    for (int i = 0; i < limit; ++i) {
        h.run(1);
        if (h.trace()["scene"] == scene) return true;
    }
    return false;
}

struct WalkCase {
    const char* scene;
    const char* first;  // where the focus starts
    std::vector<Key> keys;
    std::vector<std::string> focus;  // after each key
};

TEST(FocusTest, TheFocusStartsWhereAPlayerPressesFirstAndMovesByTabAndArrows) {
    const std::vector<WalkCase> cases = {
        // The menu in reading order: RANKS at the top, the three maps, PLAY, DAILY and the gear;
        // Tab wraps round.
        {"NewMainMenu",
         "playButton",
         {Key::Tab, Key::Tab, Key::Tab, Key::Tab, Key::Tab, Key::Tab, Key::Tab, Key::BackTab, Key::BackTab},
         {"dailyButton", "settings", "leaderboardButton", "map1", "map2", "map3", "playButton", "map3", "map2"}},
        // The arrows go to the nearest button their way, and stay where nothing lies beyond.
        {"NewMainMenu",
         "playButton",
         {Key::Up, Key::Left, Key::Left, Key::Right, Key::Right, Key::Right, Key::Down, Key::Down, Key::Down},
         {"map2", "map1", "map1", "map2", "map3", "leaderboardButton", "map3", "playButton", "settings"}},
        // Settings: the steering options side by side, then the switches from top to bottom.
        {"SettingsScene",
         "joystickController",
         {Key::Right, Key::Down, Key::Down, Key::Down, Key::Up, Key::Tab, Key::BackTab, Key::BackTab},
         {"buttonsController", "music", "soundsSwitch", "vibrationSwitch", "soundsSwitch", "vibrationSwitch",
          "soundsSwitch", "music"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        Harness h(c.scene);
        h.run(1);
        EXPECT_EQ(focusOf(h), c.first);
        EXPECT_FALSE(h.trace()["focusShown"]) << "no ring before a key is used";
        EXPECT_EQ(walk(h, c.keys), c.focus);
        EXPECT_TRUE(h.trace()["focusShown"]);
        // A touch hides the ring again; the focus stays.
        h.frame(tap(5, 5));
        EXPECT_FALSE(h.trace()["focusShown"]);
        EXPECT_EQ(focusOf(h), c.focus.back());
    }
}

TEST(FocusTest, EnterOrSpacePressesTheFocusedButton) {
    for (Key k : {Key::Enter, Key::Space}) {
        SCOPED_TRACE(engine::keyName(k));
        // The map choice by keys: HARD, then PLAY opens it.
        Harness h("NewMainMenu");
        h.run(1);
        walk(h, {Key::Up, Key::Left});
        h.frame(key(k));
        EXPECT_EQ(h.trace()["menu"]["mapType"], 1);
        walk(h, {Key::Right});
        h.frame(key(k));
        EXPECT_EQ(h.trace()["menu"]["mapType"], 2);
        walk(h, {Key::Down});
        h.frame(key(k));
        EXPECT_TRUE(reachScene(h, "MapHard"));

        // A settings switch turned by the keyboard is stored at once.
        Harness s("SettingsScene");
        s.run(1);
        walk(s, {Key::Right, Key::Down, Key::Down});
        s.frame(key(k));
        EXPECT_EQ(s.store->get("sounds"), 0);
        EXPECT_EQ(s.trace()["switches"]["sounds"], false);
    }
}

TEST(FocusTest, OnAMapTheArrowsSteerAndThePauseCardTakesTheFocus) {
    Harness h("MapEasy");
    h.runSeconds(0.5);
    EXPECT_EQ(focusOf(h), "pauseButton");
    // In play the arrows turn the snake and leave the focus alone.
    h.frame(key(Key::Left));
    EXPECT_EQ(h.trace()["map"]["newDir2"], json({-1, 0}));
    EXPECT_EQ(focusOf(h), "pauseButton");
    EXPECT_FALSE(h.trace()["focusShown"]);

    h.frame(key(Key::Escape));
    h.run(1);
    EXPECT_EQ(h.trace()["timeScale"], 0.0);
    EXPECT_EQ(focusOf(h), "resumeButton");
    EXPECT_EQ(walk(h, {Key::Down, Key::Up}), (std::vector<std::string>{"pausedMenuButton", "resumeButton"}));
    h.frame(key(Key::Enter));
    // The fade and the countdown, then play again with the focus back on the pause button.
    h.runSeconds(4.5);
    EXPECT_EQ(h.trace()["timeScale"], 1.0);
    EXPECT_EQ(focusOf(h), "pauseButton");
}

TEST(FocusTest, TheGameOverCardFocusesPlayAgainAndBackGoesToTheMenu) {
    for (Key back : {Key::Escape, Key::Back}) {
        SCOPED_TRACE(engine::keyName(back));
        // Heading up from the middle, Hard's snake leaves the board over the top.
        Harness h("MapHard", 5);
        ASSERT_TRUE([&] {
            for (int i = 0; i < 600; ++i) {
                h.run(1);
                if (h.shown("restartButton")) return true;
            }
            return false;
        }());
        h.run(1);
        EXPECT_EQ(focusOf(h), "restartButton");
        EXPECT_EQ(walk(h, {Key::Down}), std::vector<std::string>{"mainMenuButton"});
        // The card's WATCH and SHARE come after MAIN MENU, then the focus wraps round.
        EXPECT_EQ(walk(h, {Key::Tab, Key::Tab, Key::Tab}),
                  (std::vector<std::string>{"watchButton", "shareButton", "restartButton"}));
        h.frame(key(back));
        EXPECT_TRUE(reachScene(h, "NewMainMenu"));
        h.run(1);
        EXPECT_EQ(focusOf(h), "playButton");
    }
}

TEST(FocusTest, WithABestRunTheCardsTabOrderTakesInWatchBestBetweenWatchAndShare) {
    auto store = std::make_unique<engine::MemoryStore>();
    const auto corpus = testing_support::replayCorpus();
    for (const auto& g : corpus["games"])
        if (g["map"] == "MapHard" && g["score"] > 0) store->setText("bestRun.MapHard", g["code"]);
    // Heading up from the middle, Hard's snake leaves the board over the top.
    Harness h("MapHard", 5, {SNAKE_SOURCE_SCENES}, nullptr, std::move(store));
    for (int i = 0; i < 600 && !h.shown("restartButton"); ++i) h.run(1);
    h.run(1);
    ASSERT_EQ(focusOf(h), "restartButton");
    EXPECT_EQ(
        walk(h, {Key::Tab, Key::Tab, Key::Tab, Key::Tab, Key::Tab}),
        (std::vector<std::string>{"mainMenuButton", "watchButton", "watchBestButton", "shareButton", "restartButton"}));
    // Enter on it plays the best run.
    walk(h, {Key::Tab, Key::Tab, Key::Tab});
    ASSERT_EQ(focusOf(h), "watchBestButton");
    h.frame(key(Key::Enter));
    h.run(61);
    EXPECT_TRUE(h.map().playingBack());
}

engine::FrameInput pad(engine::PadButton b) {
    engine::FrameInput in;
    in.pad.push_back(b);
    return in;
}

TEST(FocusTest, AGamepadSteersOnAMapMovesTheFocusElsewhereAndStartPausesAndResumes) {
    using engine::PadButton;
    // The menu: the d-pad moves the focus, A presses.
    Harness menu("NewMainMenu");
    menu.run(1);
    menu.frame(pad(PadButton::Up));
    menu.frame(pad(PadButton::Right));
    EXPECT_EQ(focusOf(menu), "map3");
    menu.frame(pad(PadButton::A));
    EXPECT_EQ(menu.trace()["menu"]["mapType"], 3);
    menu.frame(pad(PadButton::Down));
    menu.frame(pad(PadButton::A));
    EXPECT_TRUE(reachScene(menu, "PlayinScene"));

    // In play the d-pad steers and Start pauses; on the card Start resumes whatever is focused.
    Harness h("MapEasy");
    h.runSeconds(0.5);
    h.frame(pad(PadButton::Right));
    EXPECT_EQ(h.trace()["map"]["newDir2"], json({1, 0}));
    EXPECT_EQ(focusOf(h), "pauseButton");
    h.frame(pad(PadButton::Start));
    h.run(1);
    EXPECT_EQ(h.trace()["timeScale"], 0.0);
    EXPECT_TRUE(h.shown("pausedMenu"));
    h.frame(pad(PadButton::Down));
    EXPECT_EQ(focusOf(h), "pausedMenuButton");
    h.frame(pad(PadButton::Start));
    h.runSeconds(4.5);
    EXPECT_EQ(h.trace()["scene"], "MapEasy");
    EXPECT_EQ(h.trace()["timeScale"], 1.0);

    // B is the back key: from the settings screen it goes back to the menu.
    Harness s("SettingsScene");
    s.run(1);
    s.frame(pad(PadButton::B));
    EXPECT_TRUE(reachScene(s, "NewMainMenu"));
}

}  // namespace
