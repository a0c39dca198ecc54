/*
 * Checks the game's rules as plain function calls, without a scene or a running engine: board
 * geometry, cell order, direction names, turning and the colour draw. The tests share no state,
 * and the one that draws at random starts from a fixed seed.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/gameplay/rules.h"

namespace {

using game::Vec2i;

TEST(RulesTest, BoardCountsAndWorldPointsFollowSizeAndSpacing) {
    // Both ends count, so size 10 at spacing 1 gives 11 cells a side, centred on the origin: cell
    // 5 lies at 5 - 10/2 = 0.
    const auto eleven = game::buildBoard(10, 1);
    EXPECT_EQ(eleven.gridBounds, (Vec2i{11, 11}));
    EXPECT_EQ(eleven.coordinates.size(), 121u);
    EXPECT_EQ(eleven.worldPoint({0, 0}), (engine::Vec2f{-5, -5}));
    EXPECT_EQ(eleven.worldPoint({5, 5}), (engine::Vec2f{0, 0}));
    EXPECT_EQ(eleven.worldPoint({10, 3}), (engine::Vec2f{5, -2}));
    const auto ten = game::buildBoard(9, 1);
    EXPECT_EQ(ten.gridBounds, (Vec2i{10, 10}));
    // With an even cell count no cell is in the middle: 5 - 9/2 = 0.5, a half that integer
    // division would lose.
    EXPECT_EQ(ten.worldPoint({5, 5}), (engine::Vec2f{0.5f, 0.5f}));
    EXPECT_EQ(game::buildBoard(24, 1).gridBounds, (Vec2i{25, 25}));
}

TEST(RulesTest, OpenCellsAreFilledColumnByColumn) {
    const auto open = game::fillOpenCells({11, 11});
    ASSERT_EQ(open.size(), 121u);
    EXPECT_EQ(open[0], (Vec2i{0, 0}));
    EXPECT_EQ(open[1], (Vec2i{0, 1}));
    // y runs fastest, so cell {x, y} has index x * 11 + y.
    EXPECT_EQ(open[11], (Vec2i{1, 0}));
    EXPECT_EQ(open[120], (Vec2i{10, 10}));
}

TEST(RulesTest, DirectionNamesAreExactAndEverythingElseIsRight) {
    const std::map<std::string, Vec2i> cases = {{"up", {0, 1}}, {"down", {0, -1}}, {"left", {-1, 0}}, {"right", {1, 0}},
                                                {"Up", {1, 0}}, {"", {1, 0}},      {"Left", {1, 0}}};
    for (const auto& [name, want] : cases) EXPECT_EQ(game::newDirection(name), want) << "'" << name << "'";
}

TEST(RulesTest, TurningRuleNeverReversesAndTurnsOncePerStep) {
    const Vec2i up{0, 1}, down{0, -1}, left{-1, 0}, right{1, 0}, none{0, 0};
    struct Case {
        Vec2i candidate, direction, oldDir, result;
    };
    // The fourth case has a turn pending: down is sideways to right, yet would reverse the last
    // step, up.
    const Case cases[] = {
        {right, up, up, right},    // a plain turn
        {down, up, up, up},        // straight back is refused
        {up, up, up, up},          // straight on changes nothing
        {down, right, up, right},  // second turn before the step: refused
        {left, up, none, up},      // before the first step the old direction blocks sideways turns
        {left, right, right, right},
        {up, right, right, up},
    };
    for (const auto& c : cases) EXPECT_EQ(game::applyTurn(c.candidate, c.direction, c.oldDir), c.result);
}

TEST(RulesTest, SwitchColorGivesTheEightColoursEvenly) {
    engine::Random random(3);
    std::map<std::array<int, 4>, int> seen;
    const int draws = 80000;
    for (int i = 0; i < draws; ++i) {
        const auto c = game::switchColor(random);
        seen[{c.r, c.g, c.b, c.a}]++;
    }
    // A colour never drawn has no entry, so the loop below could not miss it; this count does.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_TRUE(seen.count({255, 122, 0, 255}));
    EXPECT_TRUE(seen.count({0, 122, 255, 255}));
    for (const auto& [colour, n] : seen) {
        EXPECT_EQ(colour[3], 255);
        // 10000 draws expected per colour, give or take 500, over five standard deviations (about
        // 94).
        EXPECT_NEAR(n, draws / 8, draws / 8 * 0.05);
    }
}

}  // namespace
