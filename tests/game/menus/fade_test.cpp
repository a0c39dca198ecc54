// Fades are drawing only: the covering panel darkens over its second while the trace shows it
// exactly as before, and a new scene comes up out of black.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/menus/fade.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::press;

// How opaque the named cover is drawn in this frame, by its own fade or the one that follows it.
float coverOf(const Harness& h, const char* name = "blackPanel") {
    const auto* cover = h.e->findByName(name);
    for (auto* b : h.e->liveBehaviours())
        if (auto* f = dynamic_cast<game::Fade*>(b); f && &f->covered() == cover) return f->opacity();
    ADD_FAILURE() << "no fade draws " << name;
    return -1;
}

bool traced(const Harness& h, const std::string& name) {
    const auto shown = h.trace()["shown"];
    return std::find(shown.begin(), shown.end(), name) != shown.end();
}

TEST(FadeTest, TheCoverDarkensOverItsSecondAndTheNextSceneComesOutOfBlack) {
    struct Case {
        const char* button;  // pressed on the pause card
        const char* nextScene;
    };
    for (const Case& c : {Case{"resumeButton", "MapEasy"}, Case{"pausedMenuButton", "NewMainMenu"}}) {
        Harness h("MapEasy");
        h.run(30);
        h.frame(press("pauseButton"));
        h.frame(press(c.button));
        // Shown in the trace at once, as before; drawn clear at first.
        EXPECT_TRUE(traced(h, "blackPanel")) << c.button;
        EXPECT_LT(coverOf(h), 0.05f) << c.button;
        h.run(30);
        EXPECT_TRUE(traced(h, "blackPanel"));
        EXPECT_NEAR(coverOf(h), 0.5f, 0.05f) << c.button;
        h.run(29);
        EXPECT_GT(coverOf(h), 0.95f) << c.button;
        h.run(1);
        EXPECT_EQ(h.trace()["scene"], c.nextScene);
        if (std::string(c.button) == "resumeButton") {
            // Back to the game, the panel gone and the countdown showing; the cover clears over
            // the next second as smoothly as it darkened, never darker again.
            EXPECT_FALSE(traced(h, "blackPanel"));
            EXPECT_GT(coverOf(h), 0.95f);
            EXPECT_LT(coverOf(h, "fadeIn"), 0.01f);
            float last = coverOf(h);
            for (int f = 1; f <= 60; ++f) {
                h.run(1);
                ASSERT_FALSE(traced(h, "blackPanel"));
                ASSERT_LE(coverOf(h), last) << "frame " << f;
                ASSERT_NEAR(last - coverOf(h), 1.0f / 60, 0.002f) << "frame " << f << ": as fast as it darkened";
                last = coverOf(h);
                if (f == 30) {
                    EXPECT_NEAR(last, 0.5f, 0.05f);
                }
            }
            EXPECT_LT(coverOf(h), 1e-4f);
            h.run(1);
            EXPECT_EQ(coverOf(h), 0.0f);
            continue;
        }
        // The new scene: black in its first frame, half way at an eighth of a second, clear
        // after a quarter.
        EXPECT_EQ(coverOf(h, "fadeIn"), 1.0f);
        h.run(8);
        EXPECT_NEAR(coverOf(h, "fadeIn"), 0.5f, 0.1f);
        h.run(8);
        EXPECT_LT(coverOf(h, "fadeIn"), 0.01f);
    }
}

}  // namespace
