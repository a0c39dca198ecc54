// The snake's pace does not depend on the frame rate: a game-time wait that falls due more than
// once in a frame resumes for each time, so slow frames lose no step and fast ones bring no lurch.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

using testing_support::Harness;

// Steps in the ten seconds of game time after the first, at each frame rate and tick rate.
// Every one of these frame rates ends a frame exactly on each whole second, so the count over
// the window is the same whatever the frame rate.
TEST(PaceTest, TenSecondsOfPlayMakeTheSameStepsAtEveryFrameRate) {
    struct Rate {
        int score;  // set as play begins: the score label picks the tick rate from it
        float perSecond;
    };
    // With seed 7 and no steering the snake's column holds no fruit, so the score and the rate
    // stay; 390 is Easy's top band.
    const Rate rates[] = {{0, 8}, {130, 15}, {390, 35}};
    const double frameRates[] = {4, 30, 60, 144};
    for (const auto& r : rates) {
        for (const double fps : frameRates) {
            Harness h("MapEasy");
            const double dt = 1.0 / fps;
            h.e->frame(dt, {});
            h.scoreValue("MapEasy") = r.score;
            const int perSecond = static_cast<int>(fps);
            auto runSeconds = [&](int seconds) {
                for (int f = 0; f < seconds * perSecond; ++f) h.e->frame(dt, {});
            };
            runSeconds(1);
            const long before = h.trace()["map"]["steps"];
            runSeconds(10);
            const auto m = h.trace()["map"];
            ASSERT_TRUE(m["alive"]) << fps;
            ASSERT_EQ(m["updatesPerSecond"], r.perSecond) << fps;
            EXPECT_EQ(m["steps"].get<long>() - before, static_cast<long>(r.perSecond * 10))
                << fps << " frames a second at " << r.perSecond << " steps a second";
        }
    }
}

// After a slow spell (a frame of half a second) the snake goes on at its pace: the steps the
// spell held are made in that frame, and no later frame makes more than its share.
TEST(PaceTest, ASlowFrameCatchesUpAtOnceAndNoLurchFollows) {
    Harness h("MapEasy");
    h.run(60);
    const long before = h.trace()["map"]["steps"];
    h.e->frame(0.5, {});
    const long afterSpell = h.trace()["map"]["steps"];
    EXPECT_EQ(afterSpell - before, 4) << "half a second at 8 steps a second";
    long last = afterSpell;
    for (int f = 0; f < 60; ++f) {
        h.run(1);
        const long now = h.trace()["map"]["steps"];
        EXPECT_LE(now - last, 1) << "frame " << f << " after the spell";
        last = now;
    }
    EXPECT_EQ(last - afterSpell, 8);
}

}  // namespace
