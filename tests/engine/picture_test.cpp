// The engine's named pictures: every known one draws, inside the square it is given.
#include <gtest/gtest.h>

#include <string>

#include "engine/drawer.h"
#include "support/recording_drawer.h"

namespace {

using testing_support::RecordingDrawer;

TEST(PictureTest, EveryKnownPictureDrawsSomethingInsideItsCentredSquare) {
    // A tall target: the picture takes the centred 80 x 80 square, x 100..180 and y 220..300.
    const engine::Rect target{100, 200, 80, 120};
    const auto names = engine::pictureNames();
    ASSERT_GE(names.size(), 15u);
    for (const auto name : names) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(engine::isKnownPicture(name));
        RecordingDrawer d;
        engine::drawPicture(d, name, target, {1, 1, 1, 1});
        ASSERT_FALSE(d.shapes.empty());
        for (const auto& s : d.shapes) {
            EXPECT_GE(s.bounds.x, 100);
            EXPECT_LE(s.bounds.x + s.bounds.w, 180);
            EXPECT_GE(s.bounds.y, 220);
            EXPECT_LE(s.bounds.y + s.bounds.h, 300);
        }
    }
    EXPECT_FALSE(engine::isKnownPicture("pauseButton"));
    RecordingDrawer unknown;
    engine::drawPicture(unknown, "pauseButton", target, {1, 1, 1, 1});
    EXPECT_TRUE(unknown.shapes.empty());
}

}  // namespace
