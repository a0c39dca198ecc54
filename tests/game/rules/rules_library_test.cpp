// The rules library on its own: no engine, no scene. Its draws, its step and what it refuses.
#include <gtest/gtest.h>

#include <map>

#include "game/rules/classic.h"
#include "game/rules/rules.h"

namespace {

using game::rules::Cell;

TEST(RulesLibrary, PlacementAvoidsTheFrontAndExcludedCellsUniformlyAndNeverHangs) {
    const auto open = game::rules::fillOpenCells({5, 5});
    const std::vector<Cell> excluded = {{0, 3}, {2, 2}, {4, 4}};
    game::rules::Rng random(11);
    std::map<std::pair<int, int>, int> hits;
    const int draws = 44000;
    for (int i = 0; i < draws; ++i) {
        auto c = game::rules::placementDraw(open, excluded, random);
        ASSERT_TRUE(c.has_value());
        hits[{c->x, c->y}]++;
    }
    EXPECT_FALSE(hits.count({0, 0}));
    EXPECT_FALSE(hits.count({0, 1}));
    for (const auto& e : excluded) EXPECT_FALSE(hits.count({e.x, e.y}));
    ASSERT_EQ(hits.size(), 25u - 2 - 3);
    for (const auto& [cell, n] : hits) EXPECT_NEAR(n, draws / 20, draws / 20 * 0.1);

    // Nothing acceptable: too few entries, or all of them excluded.
    const std::vector<Cell> two = {{0, 0}, {0, 1}};
    EXPECT_FALSE(game::rules::placementDraw(two, {}, random).has_value());
    const std::vector<Cell> three = {{0, 0}, {0, 1}, {3, 3}};
    const std::vector<Cell> blocked = {{3, 3}};
    EXPECT_FALSE(game::rules::placementDraw(three, blocked, random).has_value());
}

}  // namespace
