// The game's sounds and music as a player hears them, across a game and its scene changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::Harness;
using testing_support::has;
using testing_support::press;

TEST(SoundFlowTest, FruitAndGameOverSoundsPlayAndTheMusicRunsOnAcrossScenes) {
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
    // The rainbow fruit has its own sound, from the same player.
    EXPECT_TRUE(has(h.trace()["audio"], "CollectSound:rainbow"));
    EXPECT_FALSE(has(h.trace()["audio"], "CollectSound:fruit"));
    EXPECT_EQ(h.trace()["map"]["ranbowCount"], 2);
    h.run(1);
    m.gameOver();
    EXPECT_TRUE(has(h.trace()["audio"], "gameOverSound:gameOver"));

    h.runSeconds(1);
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

// Plays Hard until the snake, heading up from the middle, leaves the board over the top; gives
// every sound started on the way and the buzz the phone was asked for.
struct Death {
    std::vector<std::string> sounds;
    int buzz = 0;
    bool audioPaused = false;
};
Death playHardToDeath(Harness& h) {
    Death d;
    for (int i = 0; i < 60 * 10; ++i) {
        h.run(1);
        const json f = h.trace();
        for (const auto& s : f["audio"]) d.sounds.push_back(s);
        d.buzz = std::max(d.buzz, h.e->takeVibration());
        if (f["timeScale"] == 0.0) break;
    }
    h.runSeconds(1);
    d.buzz = std::max(d.buzz, h.e->takeVibration());
    d.audioPaused = h.e->audio().paused();
    return d;
}

TEST(SoundFlowTest, SoundsAndVibrationHaveSwitchesOfTheirOwnApartFromTheMusic) {
    struct Case {
        std::map<std::string, int> stored;
        bool sound;  // the game-over sound starts
        bool buzz;
    };
    const std::vector<Case> cases = {
        {{}, true, true},
        {{{"sounds", 0}}, false, true},
        {{{"vibration", 0}}, true, false},
        {{{"sounds", 0}, {"vibration", 0}}, false, false},
        // The music switch pauses every sound still, and no longer stops the buzz.
        {{{"isMuted", 1}}, true, true},
        {{{"isMuted", 1}, {"vibration", 0}}, true, false},
        // Values the game never stores read as the defaults: both on.
        {{{"sounds", 7}, {"vibration", -1}}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        auto store = std::make_unique<engine::MemoryStore>();
        for (const auto& [k, v] : c.stored) store->set(k, v);
        Harness h("MapHard", 5, {SNAKE_SOURCE_SCENES}, nullptr, std::move(store));
        const Death d = playHardToDeath(h);
        EXPECT_EQ(std::count(d.sounds.begin(), d.sounds.end(), "gameOverSound:gameOver"), c.sound ? 1 : 0);
        EXPECT_EQ(d.buzz > 0, c.buzz);
        EXPECT_EQ(d.audioPaused, c.stored.count("isMuted") == 1);
        // The music runs whatever the effects' switch says.
        EXPECT_TRUE(h.trace()["music"]["playing"]);
    }
}

TEST(SoundFlowTest, TurningSoundsOffOnTheSettingsScreenSilencesTheNextGameAtOnce) {
    Harness h("SettingsScene");
    h.runSeconds(0.5);
    h.frame(press("soundsSwitch"));
    EXPECT_EQ(h.store->get("sounds"), 0);
    h.frame(press("saveMainButton"));
    h.runSeconds(1.5);
    ASSERT_EQ(h.trace()["scene"], "NewMainMenu");
    h.frame(press("map2"));
    h.frame(press("playButton"));
    h.runSeconds(1.5);
    ASSERT_EQ(h.trace()["scene"], "MapHard");
    const Death d = playHardToDeath(h);
    EXPECT_EQ(std::count(d.sounds.begin(), d.sounds.end(), "gameOverSound:gameOver"), 0);
    EXPECT_GT(d.buzz, 0);
}

}  // namespace
