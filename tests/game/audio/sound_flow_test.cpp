// The game's sounds and music as a player hears them, across a game and its scene changes.
#include <gtest/gtest.h>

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
    EXPECT_TRUE(has(h.trace()["audio"], "CollectSound:fruit"));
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

}  // namespace
