// The pictures an engine of the game draws: its icons and the game's own, each inside the
// square it is given, and none of the game's missing from an engine made for the game.
#include <gtest/gtest.h>

#include <string>

#include "engine/drawer.h"
#include "game/pictures/pictures.h"
#include "support/harness.h"
#include "support/recording_drawer.h"

namespace {

using testing_support::RecordingDrawer;

TEST(GamePicturesTest, EveryPictureOfTheGameDrawsSomethingInsideItsCentredSquare) {
    engine::PictureBook book;
    game::addPictures(book);
    // A tall target: the picture takes the centred 80 x 80 square, x 100..180 and y 220..300.
    const engine::Rect target{100, 200, 80, 120};
    const auto names = book.names();
    ASSERT_GE(names.size(), 21u);
    for (const auto name : names) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(book.known(name));
        RecordingDrawer d;
        book.draw(d, name, target, {1, 1, 1, 1});
        ASSERT_FALSE(d.shapes.empty());
        for (const auto& s : d.shapes) {
            EXPECT_GE(s.bounds.x, 100);
            EXPECT_LE(s.bounds.x + s.bounds.w, 180);
            EXPECT_GE(s.bounds.y, 220);
            EXPECT_LE(s.bounds.y + s.bounds.h, 300);
        }
    }
    EXPECT_FALSE(book.known("pauseButton"));
    RecordingDrawer unknown;
    book.draw(unknown, "pauseButton", target, {1, 1, 1, 1});
    EXPECT_TRUE(unknown.shapes.empty());
}

TEST(GamePicturesTest, TheHeadWearsTheEyesOfItsWayAndAnEngineOfTheGameKnowsThemAll) {
    testing_support::Harness h("MapEasy");
    const struct {
        engine::Vec2i way;
        const char* eyes;
    } ways[] = {{{0, 1}, "eyesUp"}, {{0, -1}, "eyesDown"}, {{-1, 0}, "eyesLeft"}, {{1, 0}, "eyesRight"}};
    for (const auto& w : ways) {
        EXPECT_STREQ(game::eyesPicture(w.way), w.eyes);
        EXPECT_TRUE(h.e->pictures().known(w.eyes));
    }
    for (const char* fruit : {"leaf", "rainbow"}) EXPECT_TRUE(h.e->pictures().known(fruit)) << fruit;
    // The engine alone keeps only its icons.
    EXPECT_FALSE(engine::isKnownPicture("leaf"));
}

}  // namespace
