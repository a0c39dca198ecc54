#include <gtest/gtest.h>

#include <vector>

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

TEST(TaskTest, AWaitThatFellDueSeveralTimesInAFrameResumesForEachOfThem) {
    struct Case {
        double fps, rate, seconds;
    };
    const std::vector<Case> cases = {
        {10, 100, 1},  // ten waits end within each frame
        {4, 35, 10},   // a frame ends a wait's chain 8.75 times over
        {144, 5, 10},  // frames far faster than the waits: one resume now and then
        {60, 60, 10},  // one each frame exactly
    };
    for (const auto& c : cases) {
        Clock cl;
        int steps = 0;
        Task t = ticker(c.rate, steps);
        engine::launch(t, cl);
        const int frames = static_cast<int>(c.seconds * c.fps + 0.5);
        for (int f = 0; f < frames; ++f) {
            step(cl, t, 1.0 / c.fps);
            engine::resumeIfDue(t, cl);  // a second try in the same frame finds nothing more due
        }
        EXPECT_EQ(steps, static_cast<int>(c.rate * c.seconds + 0.5)) << c.fps << " frames a second, rate " << c.rate;
    }
}

Task chainThatStopsTheClock(Clock& c, int& steps) {
    for (;;) {
        co_await engine::waitGame(0.1);
        if (++steps == 2) c.timeScale = 0;
    }
}

Task zeroWaits(int& steps) {
    for (;;) {
        co_await engine::waitGame(0);
        ++steps;
    }
}

TEST(TaskTest, CatchingUpStopsWhereTheTaskStopsGameTimeAndAtZeroLengthWaits) {
    // A game that ends in the second of five due steps takes no third.
    Clock c;
    int steps = 0;
    Task t = chainThatStopsTheClock(c, steps);
    engine::launch(t, c);
    step(c, t, 0.5);
    EXPECT_EQ(steps, 2);
    // A chain of zero-length waits resumes once a frame instead of spinning.
    Clock c2;
    int zero = 0;
    Task z = zeroWaits(zero);
    engine::launch(z, c2);
    for (int f = 0; f < 3; ++f) step(c2, z, 1.0 / 60);
    EXPECT_EQ(zero, 3);
}

}  // namespace
