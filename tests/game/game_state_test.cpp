// The class-wide values live in the engine's game state: two games in one process, a replay's
// beside a player's, never see each other's choices, scores or speeds.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::press;

TEST(GameStateTest, TwoEnginesInOneProcessShareNoClassWideValue) {
    // The player picks the joystick on the settings screen and plays Hard from the menu...
    Harness player("SettingsScene");
    player.run(1);
    player.frame(press("joystickController"));
    player.frame(press("saveMainButton"));
    player.runSeconds(1.1);
    ASSERT_EQ(player.trace()["scene"], "NewMainMenu");
    player.frame(press("map2"));
    player.frame(press("playButton"));
    player.runSeconds(1.1);
    ASSERT_EQ(player.trace()["scene"], "MapHard");
    player.run(1);
    EXPECT_TRUE(player.shown("joystickController"));
    player.scoreValue("MapHard") = 150;
    player.run(1);
    ASSERT_EQ(player.trace()["map"]["updatesPerSecond"], 14);

    // ...while a second engine plays the same map from a fresh program's values.
    Harness ghost("MapHard");
    ghost.run(2);
    EXPECT_TRUE(ghost.shown("buttonController")) << "the other engine's steering choice leaked";
    EXPECT_FALSE(ghost.shown("joystickController"));
    EXPECT_EQ(ghost.trace()["map"]["score"], 0);
    EXPECT_EQ(ghost.trace()["map"]["updatesPerSecond"], 7);

    // Each game's start resets only its own counter and rate.
    EXPECT_EQ(player.trace()["map"]["score"], 150);
    EXPECT_EQ(player.trace()["map"]["updatesPerSecond"], 14);
}

}  // namespace
