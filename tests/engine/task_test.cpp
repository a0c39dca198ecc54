#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

using engine::Clock;
using engine::Task;

Task ticker(double rate, int& steps) {
    for (;;) {
        co_await engine::waitGame(1.0 / rate);
        ++steps;
    }
}

Task once(engine::TimeStream stream, double seconds, bool& done) {
    co_await engine::Wait{stream, seconds};
    done = true;
}

// Advances the clock by one frame and resumes the task, as the engine's frame does.
void step(Clock& c, Task& t, double dt) {
    ++c.frame;
    c.realTime += dt;
    c.gameTime += dt * c.timeScale;
    engine::resumeIfDue(t, c);
}

TEST(TaskTest, ChainedGameWaitsAverageTheRateAtSixtyFrames) {
    for (int rate = 5; rate <= 35; ++rate) {
        Clock c;
        int steps = 0;
        Task t = ticker(rate, steps);
        engine::launch(t, c);
        for (int f = 0; f < 60 * 60; ++f) step(c, t, 1.0 / 60.0);
        EXPECT_NEAR(steps, rate * 60, rate * 60 * 0.01) << "rate " << rate;
    }
}

TEST(TaskTest, GameWaitStandsStillAtScaleZeroAndRealWaitRunsOn) {
    Clock c;
    bool gameDone = false, realDone = false;
    Task g = once(engine::TimeStream::Game, 1, gameDone);
    Task r = once(engine::TimeStream::Real, 1, realDone);
    engine::launch(g, c);
    engine::launch(r, c);
    c.timeScale = 0;
    for (int f = 0; f < 120; ++f) {
        step(c, g, 1.0 / 60.0);
        engine::resumeIfDue(r, c);
    }
    EXPECT_TRUE(realDone);
    EXPECT_FALSE(gameDone);
    c.timeScale = 1;
    for (int f = 0; f < 61; ++f) step(c, g, 1.0 / 60.0);
    EXPECT_TRUE(gameDone);
}

TEST(TaskTest, ResumesAtMostOncePerFrameEvenWhenFarBehind) {
    Clock c;
    int steps = 0;
    Task t = ticker(100, steps);  // far faster than the frame rate
    engine::launch(t, c);
    for (int f = 0; f < 10; ++f) {
        step(c, t, 1.0 / 10.0);
        engine::resumeIfDue(t, c);  // a second try in the same frame does nothing
    }
    EXPECT_EQ(steps, 10);
}

}  // namespace
