// Fades are drawing only: the covering panel darkens over its second while the trace shows it
// exactly as before, and a new scene comes up out of black.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/menus/fade.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::press;

// How opaque the named cover is drawn in this frame.
float coverOf(const Harness& h, const char* name = "blackPanel") {
    return h.e->findByName(name)->getBehaviour<game::Fade>()->opacity();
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
            // Back to the game, the panel gone and the countdown showing.
            EXPECT_FALSE(traced(h, "blackPanel"));
            EXPECT_EQ(coverOf(h), 0.0f);
            EXPECT_LT(coverOf(h, "fadeIn"), 0.01f);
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
