// WATCH on the game-over card, as a player taps it: the run plays again at 1x, 2x and 4x, pauses,
// skips to its end, and leaving it returns to the card of the same game.
#include <gtest/gtest.h>

#include "support/bot.h"
#include "support/harness.h"

namespace {

using namespace testing_support;

struct Ending {
    std::vector<engine::Vec2i> snake;
    std::array<engine::Vec2i, 3> fruits;
    int score;
    long steps;
    bool operator==(const Ending&) const = default;
};

Ending endingOf(const game::MapController& m) { return {m.snakeCells(), m.fruitCells(), m.score(), m.stepsTaken()}; }

// Hard, played by the bot until its card is up.
Ending playToTheCard(Harness& h) {
    Bot bot(INT_MAX, 400);
    for (int f = 0; f < 100000 && !h.shown("gameOverScene"); ++f) h.frame(bot.next(h.map()));
    EXPECT_TRUE(h.shown("gameOverScene"));
    return endingOf(h.map());
}

long stepsOver(Harness& h, int frames) {
    const long before = h.map().stepsTaken();
    h.run(frames);
    return h.map().stepsTaken() - before;
}

TEST(Watch, TheRunPlaysAgainAtEachSpeedPausesAndSkipsToTheSameEnd) {
    Harness h("MapHard", 21);
    const Ending played = playToTheCard(h);
    ASSERT_GT(played.score, 20);
    ASSERT_TRUE(h.shown("watchButton"));
    h.frame(press("watchButton"));
    h.run(61);  // the cover, then the scene again
    ASSERT_TRUE(h.map().playingBack());
    EXPECT_TRUE(h.shown("replayBar"));
    EXPECT_FALSE(h.shown("pauseButton"));
    EXPECT_FALSE(h.shown("buttonController"));
    // The run's own time goes at the chosen speed: a second of the player's is 1, 2 or 4 of its.
    struct Speed {
        int taps;  // taps on the speed button so far
        const char* label;
        double speed;
    };
    const Speed speeds[] = {{0, "1x", 1}, {1, "2x", 2}, {2, "4x", 4}, {3, "1x", 1}};
    int taps = 0;
    for (const auto& s : speeds) {
        for (; taps < s.taps; ++taps) h.frame(press("replaySpeedButton"));
        EXPECT_EQ(h.e->findByName("replaySpeedButton")->visual->text, s.label);
        const double t0 = h.e->clock.gameTime;
        EXPECT_GT(stepsOver(h, 60), 0) << s.label;
        EXPECT_NEAR(h.e->clock.gameTime - t0, s.speed, 1e-9) << s.label;
        ASSERT_FALSE(h.map().gameIsOver()) << "the run ended before every speed was seen";
    }
    h.frame(press("replayPauseButton"));
    EXPECT_EQ(stepsOver(h, 120), 0) << "paused";
    h.frame(press("replayPauseButton"));
    EXPECT_GT(stepsOver(h, 60), 0) << "playing again";
    h.frame(press("replaySkipButton"));
    EXPECT_TRUE(h.map().gameIsOver());
    EXPECT_EQ(endingOf(h.map()), played);
    h.run(61);
    EXPECT_TRUE(h.shown("gameOverScene"));
    EXPECT_FALSE(h.shown("replayBar"));
}

TEST(Watch, LeavingTheAppPausesTheRunOnItsOwnBar) {
    Harness h("MapHard", 23);
    playToTheCard(h);
    h.frame(press("watchButton"));
    h.run(61 + 30);
    ASSERT_TRUE(h.map().playingBack());
    h.frame(lifecycle(engine::Lifecycle::FocusLost));
    h.frame(lifecycle(engine::Lifecycle::FocusGained));
    EXPECT_FALSE(h.shown("pausedMenu"));
    EXPECT_EQ(h.e->findByName("replayPauseButton")->visual->text, "PLAY");
    // A change of speed while paused keeps it paused.
    h.frame(press("replaySpeedButton"));
    EXPECT_EQ(stepsOver(h, 60), 0);
    h.frame(press("replayPauseButton"));
    EXPECT_EQ(h.e->timeScale(), 2);
    EXPECT_GT(stepsOver(h, 60), 0);
}

TEST(Watch, LeavingTheRunReturnsToTheCardOfTheSameGame) {
    Harness h("MapHard", 22);
    const Ending played = playToTheCard(h);
    const int best = h.store->get("HighScoreHard", 10);
    h.frame(press("watchButton"));
    h.run(61 + 60);
    ASSERT_TRUE(h.map().playingBack());
    ASSERT_FALSE(h.map().gameIsOver());
    h.frame(press("replayLeaveButton"));
    // The cover, the scene again at the run's end, and its card a second later as after a death.
    h.run(61 + 61);
    EXPECT_TRUE(h.shown("gameOverScene"));
    EXPECT_EQ(endingOf(h.map()), played);
    EXPECT_EQ(h.e->findByName("finalScore")->visual->text, std::to_string(played.score));
    // The card's own buttons work as before: WATCH again, or a new game.
    h.frame(press("watchButton"));
    h.run(61);
    EXPECT_TRUE(h.map().playingBack());
    EXPECT_EQ(h.map().stepsTaken(), 0);
    h.frame(press("replayLeaveButton"));
    h.run(61 + 61);
    h.frame(press("restartButton"));
    h.run(61);
    EXPECT_FALSE(h.map().playingBack());
    EXPECT_FALSE(h.map().gameIsOver());
    EXPECT_EQ(h.store->get("HighScoreHard", 10), best) << "a run played again is no new record";
}

}  // namespace
