// The open-cell list as the rules keep it: after every step of long games that fill small
// boards and free their cells again many times over, it must be, in order, the list the plain
// rule makes (every cell column by column; a freed cell appended; an entered cell taken out),
// and every fruit on the board must stand on a cell of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/rules/rules.h"

namespace {

using game::rules::Cell;
using game::rules::Config;
using game::rules::Edge;
using game::rules::Game;

TEST(RulesOpenList, StaysInThePlainOrderThroughLongGamesOnFullBoards) {
    struct Case {
        Edge edge;
        float gridSize;
        int growth;  // segments a fruit adds: none keeps the snake short and the game long, a
                     // big one fills the board, so that most placements meet excluded cells
        bool relaxed;
    };
    const Case cases[] = {
        {Edge::Wrap, 4, 3, false},
        {Edge::Wrap, 6, 0, false},
        {Edge::DeadlyOffBoard, 6, 2, true},
        {Edge::DeadlyOffBoard, 6, 0, true},
        {Edge::DeadlyBorder, 8, 0, true},
        {Edge::DeadlyBorder, 8, 3, false},
    };
    for (const auto& c : cases) {
        Config config;
        config.edge = c.edge;
        config.gridSize = c.gridSize;
        config.cikis = static_cast<int>(c.gridSize) + 1;
        config.fruitScore = c.growth;
        config.relaxed = c.relaxed;
        long longest = 0, eaten = 0;
        std::size_t fullest = 0;
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            Game g(config, seed);
            std::vector<Cell> plain = game::rules::fillOpenCells(g.bounds());
            std::erase(plain, g.head());
            game::rules::Rng steering(seed * 7919);
            long freed = 0;
            const Cell dirs[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
            while (!g.over() && g.steps() < 4000) {
                // Steer onto a cell the body leaves free when one is, as a careful player would.
                const auto body = g.snake();
                std::vector<Cell> safe;
                for (const Cell d : dirs) {
                    Cell next = g.head() + d;
                    const Cell b = g.bounds();
                    if (c.edge == Edge::Wrap) next = {(next.x + b.x) % b.x, (next.y + b.y) % b.y};
                    if (game::rules::deadlyEdge(config, b, next)) continue;
                    const bool tailGoes = g.tailMovesToward(d) && next == body.front();
                    if (tailGoes || std::find(body.begin(), body.end(), next) == body.end()) safe.push_back(d);
                }
                g.setDirection(safe.empty() ? dirs[0] : safe[static_cast<std::size_t>(steering.range(0, static_cast<int>(safe.size())))]);
                const Cell tail = body.front();
                const auto ev = g.step();
                if (ev.fruit >= 0) ++eaten;
                if (!ev.onBoard) continue;
                if (!ev.grew) {
                    plain.push_back(tail);
                    ++freed;
                }
                if (!ev.bodyHit) std::erase(plain, ev.target);
                ASSERT_EQ(g.openCells(), plain) << "seed " << seed << ", step " << g.steps();
                for (const Cell f : g.fruits()) {
                    if (f == game::rules::kNoCell) continue;
                    ASSERT_NE(std::find(plain.begin(), plain.end(), f), plain.end())
                        << "seed " << seed << ", step " << g.steps();
                }
            }
            longest = std::max(longest, freed);
            fullest = std::max(fullest, g.snake().size());
        }
        // A short snake's games freed cells enough to renew the whole list many times over; a
        // growing one filled a third or more of the cells it may enter. Either way the fruit was eaten often.
        const Cell b = game::rules::boardBounds(config.gridSize, config.gridSpacing);
        const auto all = game::rules::fillOpenCells(b);
        const auto cells = static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](Cell x) { return !game::rules::deadlyEdge(config, b, x); }));
        if (c.growth == 0)
            EXPECT_GT(longest, 8 * static_cast<long>(cells)) << c.gridSize;
        else
            EXPECT_GE(3 * fullest, cells) << c.gridSize;
        EXPECT_GT(eaten, 100) << c.gridSize;
    }
}

}  // namespace
