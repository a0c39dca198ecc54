// The rules library on its own: no engine, no scene. Its draws, its step and what it refuses.
#include <gtest/gtest.h>

#include <map>
#include <set>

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

namespace {

using game::rules::Config;
using game::rules::Edge;
using game::rules::Events;
using game::rules::Game;

// A 5 x 5 board (size 4, spacing 1) with the head on its middle cell, (2, 2).
Config smallBoard(Edge edge) {
    Config c;
    c.edge = edge;
    c.gridSize = 4;
    c.cikis = 5;
    c.rainbowIndex = {4, 0};
    return c;
}

TEST(RulesLibrary, EachDeadlyEdgeTheHeadMeetsIsOneDeathAndOnlyOnBoardCellsAreEntered) {
    struct Case {
        Edge edge;
        Cell target;
        int deaths;
        bool onBoard;
        Cell lands;  // where the head stands after the step
    };
    const Case cases[] = {
        {Edge::DeadlyBorder, {0, 0}, 2, true, {0, 0}},    // a corner of the border is two edges
        {Edge::DeadlyBorder, {0, 2}, 1, true, {0, 2}},    // the border cell is entered, and kills
        {Edge::DeadlyBorder, {4, 2}, 1, true, {4, 2}},    // the right column too
        {Edge::DeadlyBorder, {2, 4}, 0, true, {2, 4}},    // the top row is no border
        {Edge::DeadlyBorder, {2, 5}, 1, false, {2, 2}},   // leaving the board at the top
        {Edge::DeadlyOffBoard, {0, 0}, 0, true, {0, 0}},  // only leaving the board kills
        {Edge::DeadlyOffBoard, {-1, 5}, 2, false, {2, 2}},
        {Edge::Wrap, {-1, 2}, 0, true, {4, 2}},  // a wrap by the board's width
        {Edge::Wrap, {2, 5}, 0, true, {2, 0}},
    };
    for (const auto& c : cases) {
        Game g(smallBoard(c.edge), 7);
        const Events ev = g.moveHeadTo(c.target);
        EXPECT_EQ(ev.edgeDeaths, c.deaths) << c.target.x << "," << c.target.y;
        EXPECT_EQ(ev.onBoard, c.onBoard) << c.target.x << "," << c.target.y;
        EXPECT_EQ(g.head(), c.lands) << c.target.x << "," << c.target.y;
        EXPECT_EQ(g.over(), c.deaths > 0);
        // A death at the edge leaves the snake where it stands alive: the game is over all the same.
        EXPECT_TRUE(g.alive());
    }
}

TEST(RulesLibrary, AFruitEatenScoresGrowsMovesAndDrawsTheTwoColours) {
    for (const int fruit : {0, 1, 2}) {
        Config c = smallBoard(Edge::Wrap);
        c.gridSize = 10;  // 11 x 11: room for every fruit
        c.fruit0Lo = 100, c.fruit0Hi = 101;
        c.fruitLo = 5, c.fruitHi = 8;
        c.fruitScore = 3;
        Game g(c, 11 + fruit);
        const Cell at = g.fruits()[static_cast<std::size_t>(fruit)];
        const int growth = g.growthPending();
        const Events ev = g.moveHeadTo(at);
        ASSERT_EQ(ev.fruit, fruit);
        if (fruit == 0)
            EXPECT_EQ(ev.fruitPoints, 100);
        else
            EXPECT_TRUE(ev.fruitPoints >= 5 && ev.fruitPoints < 8) << ev.fruitPoints;
        EXPECT_EQ(g.score(), ev.fruitPoints);
        // The tail stayed for the start's growth, and the fruit's growth is added.
        EXPECT_TRUE(ev.grew);
        EXPECT_EQ(g.growthPending(), growth - 1 + 3);
        EXPECT_EQ(g.eaten(), 1);
        EXPECT_NE(g.fruits()[static_cast<std::size_t>(fruit)], at) << "the fruit moved on";
        EXPECT_TRUE(ev.snakeColour >= 0 && ev.snakeColour < 8);
        EXPECT_TRUE(ev.fruitColour >= 0 && ev.fruitColour < 8);
    }
}

TEST(RulesLibrary, TheRainbowFruitComesEveryFewFruitsForADrawnWaitAndGoesWhenItsTimeIsUp) {
    for (const bool checkBefore : {false, true}) {
        Config c = smallBoard(Edge::Wrap);
        c.gridSize = 10;
        c.rainbowEvery = 3;
        c.checkBeforeCount = checkBefore;
        c.rainbowWaitLo = 4, c.rainbowWaitHi = 6;
        Game g(c, 5);
        // On the board from the start, for a wait of its own.
        EXPECT_TRUE(g.rainbowActive());
        EXPECT_TRUE(g.rainbowWait() >= 4 && g.rainbowWait() < 6);
        EXPECT_TRUE(g.expireRainbow());
        EXPECT_FALSE(g.expireRainbow()) << "only one was on the board";
        int placedAt = 0;
        for (int eaten = 1; eaten <= 7 && !g.over(); ++eaten) {
            const Events ev = g.moveHeadTo(g.fruits()[0]);
            if (ev.rainbowPlaced) {
                placedAt = eaten;
                break;
            }
        }
        // The check that places it counts the eaten fruit before it (or, checking first, after).
        EXPECT_EQ(placedAt, checkBefore ? 4 : 3);
        ASSERT_TRUE(g.rainbowActive());
        EXPECT_TRUE(g.rainbowWait() >= 4 && g.rainbowWait() < 6);
        const int before = g.score();
        const Events ate = g.moveHeadTo(g.rainbowCell());
        EXPECT_TRUE(ate.rainbowEaten);
        EXPECT_TRUE(ate.rainbowPoints >= 20 && ate.rainbowPoints < 40);
        EXPECT_EQ(g.score(), before + ate.rainbowPoints);
        EXPECT_FALSE(g.rainbowActive());
        EXPECT_EQ(g.rainbowsEaten(), 1);
    }
}

TEST(RulesLibrary, TheHeadMeetingTheBodyKillsWhereItStandsAndTheTailsCellIsFreeFirst) {
    Config c = smallBoard(Edge::Wrap);
    c.excessLength = 5;
    c.rainbowIndex = {0, 0};
    Game g(c, 3);
    g.expireRainbow();
    // Round a square back to the start cell: the snake still covers it, having grown each step.
    for (const Cell d : {Cell{0, 1}, Cell{1, 0}, Cell{0, -1}}) {
        g.setDirection(d);
        ASSERT_FALSE(g.step().died());
    }
    g.setDirection({-1, 0});
    const Events hit = g.step();
    EXPECT_TRUE(hit.bodyHit);
    EXPECT_FALSE(g.alive());
    EXPECT_TRUE(g.over());
    EXPECT_EQ(g.head(), (Cell{3, 2})) << "the head stays where it was";
    EXPECT_FALSE(g.moveHeadTo({0, 0}).onBoard) << "a dead snake takes no step";

    // Without growth the same square is safe: the tail leaves the cell just before the head comes.
    c.excessLength = 0;
    Game free(c, 3);
    for (const Cell d : {Cell{0, 1}, Cell{1, 0}, Cell{0, -1}, Cell{-1, 0}, Cell{0, 1}}) {
        free.setDirection(d);
        EXPECT_FALSE(free.step().died());
    }
}

TEST(RulesLibrary, ABoardWithNoCellLeftForFruitIsCleared) {
    // 2 x 2: one fruit fits beside the head, and then no more.
    Config c;
    c.gridSize = 1;
    c.cikis = 2;
    c.excessLength = 0;
    c.rainbowIndex = {5, 5};
    Game g(c, 1);
    g.expireRainbow();
    EXPECT_EQ(g.fruits()[1], game::rules::kNoCell);
    bool cleared = false;
    for (int i = 0; i < 8 && !g.over(); ++i) {
        g.setDirection(g.fruits()[0] == game::rules::kNoCell ? Cell{1, 0} : Cell{0, -1});
        cleared = g.step().boardCleared;
    }
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(g.over());
    EXPECT_TRUE(g.alive());
}

TEST(RulesLibrary, TheFingerprintCoversTheWholeConfigurationAndTheOldOneTheScenesValues) {
    const Config base = *game::rules::classicConfig("MapHard");
    struct Case {
        const char* what;
        void (*change)(Config&);
        bool scenesValue;  // the old 16-bit fingerprint covers it too
    };
    const Case cases[] = {
        {"edge", [](Config& c) { c.edge = Edge::Wrap; }, false},
        {"walls", [](Config& c) { c.walls = true; }, false},
        {"fruit points", [](Config& c) { c.fruitHi += 1; }, false},
        {"first fruit's points", [](Config& c) { c.fruit0Lo -= 1; }, false},
        {"check order", [](Config& c) { c.checkBeforeCount = !c.checkBeforeCount; }, false},
        {"rainbow cadence", [](Config& c) { c.rainbowEvery += 1; }, false},
        {"rainbow wait", [](Config& c) { c.rainbowWaitHi += 1; }, false},
        {"a speed", [](Config& c) { c.speeds.back().rate += 1; }, false},
        {"a speed band", [](Config& c) { c.speeds.pop_back(); }, false},
        {"start rate", [](Config& c) { c.startRate = 12; }, false},
        {"board size", [](Config& c) { c.gridSize += 1; }, true},
        {"spacing", [](Config& c) { c.gridSpacing = 0.5f; }, true},
        {"growth", [](Config& c) { c.excessLength += 1; }, true},
        {"fruit growth", [](Config& c) { c.fruitScore += 1; }, true},
        {"wrap distance", [](Config& c) { c.cikis += 1; }, true},
        {"rainbow cell", [](Config& c) { c.rainbowIndex.x += 1; }, true},
        {"start direction",
         [](Config& c) {
             c.oldDir = {0, 1};
         },
         true},
        {"alive", [](Config& c) { c.alive = false; }, true},
        {"relaxed rules", [](Config& c) { c.relaxed = true; }, false},
    };
    for (const auto& c : cases) {
        Config changed = base;
        c.change(changed);
        EXPECT_NE(game::rules::fingerprint(changed), game::rules::fingerprint(base)) << c.what;
        EXPECT_EQ(game::rules::boardFingerprint16(changed) != game::rules::boardFingerprint16(base), c.scenesValue)
            << c.what;
    }
    // The four maps are told apart.
    std::set<std::uint64_t> seen;
    for (const char* map : {"MapEasy", "MapHard", "MapUltra", "GameManager"})
        seen.insert(game::rules::fingerprint(*game::rules::classicConfig(map)));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(game::rules::classicConfig("MapNone"), nullptr);
}

}  // namespace

#include "game/rules/run.h"

namespace {

TEST(RulesLibrary, ARainbowExpiryIsAcceptedUpToItsDrawnWaitAndRefusedAfterAtEveryStep) {
    // Ten steps a second, straight up a wrapping board, the start's rainbow fruit out of the way
    // and no other coming: step k falls at a tenth of a second times k.
    Config c = smallBoard(Edge::Wrap);
    c.gridSize = 20;
    c.cikis = 21;
    c.rainbowIndex = {0, 0};
    c.rainbowEvery = 1000;
    c.speeds = {{1 << 30, 10}};
    const std::uint64_t seed = 17;
    const int wait = Game(c, seed).rainbowWait();
    const std::vector<Cell> steps(static_cast<std::size_t>(10 * wait + 40), Cell{0, 1});
    // The game time of every step, as the rules count it.
    std::vector<double> at;
    const game::rules::Recording straight{.steps = steps, .expiries = {}};
    const std::uint32_t atOnce[] = {0};
    game::rules::play(c, seed, {.steps = steps, .expiries = atOnce, .claimsOver = false, .claimedScore = 0},
                      [&](const Game&, double t) { at.push_back(t); });
    ASSERT_EQ(at.size(), steps.size());
    const double latest = wait + 2 * game::rules::kFrameSlackSeconds;
    int accepted = 0;
    for (std::uint32_t e = 0; e < steps.size(); ++e) {
        const std::uint32_t expiry[] = {e};
        const auto out =
            game::rules::play(c, seed, {.steps = steps, .expiries = expiry, .claimsOver = false, .claimedScore = 0});
        // The fruit is on the board for steps 1 to e: the last of them may come no later than
        // its wait allows.
        const bool honest = e == 0 || at[e - 1] <= latest;
        EXPECT_EQ(out.refused.empty(), honest) << "expiry after step " << e << ": " << out.refused;
        if (!honest) {
            EXPECT_NE(out.refused.find("rainbow fruit stays"), std::string::npos) << out.refused;
        }
        accepted += honest;
    }
    // A wait of w seconds is about 10 w + 5 steps at this rate, slack included.
    EXPECT_NEAR(accepted, 10 * wait + 5, 1);
    // Never taken away at all, it is refused as soon as its time is over.
    EXPECT_NE(game::rules::play(c, seed, straight).refused.find("rainbow fruit stays"), std::string::npos);
}

}  // namespace

namespace {

TEST(RulesLibrary, TheRelaxedRulesPlaceNothingOnADeadlyCellAndCapTheSpeed) {
    // Hard's border kills: the classic rules place fruit there now and then, the relaxed never.
    const Config classic = *game::rules::classicConfig("MapHard");
    Config relaxed = classic;
    relaxed.relaxed = true;
    auto deadlyPlacements = [](const Config& c) {
        int deadly = 0;
        for (std::uint64_t seed = 1; seed <= 300; ++seed) {
            Game g(c, seed);
            g.expireRainbow();
            for (int eaten = 0; eaten < 6 && !g.over(); ++eaten) {
                for (const Cell f : g.fruits()) deadly += game::rules::deadlyEdge(c, g.bounds(), f);
                if (g.rainbowActive()) deadly += game::rules::deadlyEdge(c, g.bounds(), g.rainbowCell());
                // Straight to the first fruit, which may be on the border: the relaxed rules put
                // none there, so the head never dies of it.
                g.moveHeadTo(g.fruits()[0]);
            }
        }
        return deadly;
    };
    EXPECT_GT(deadlyPlacements(classic), 100);
    EXPECT_EQ(deadlyPlacements(relaxed), 0);

    struct Case {
        int score;
        float classicRate, relaxedRate;
    };
    // Hard's table: 7 below 20 points, 14 from 140, 22 from 330; past the last bound it holds.
    const Case cases[] = {{0, 7, 7}, {150, 14, 14}, {170, 15, 14}, {345, 22, 14}, {5000, 22, 14}};
    for (const auto& c : cases) {
        EXPECT_EQ(game::rules::rateFor(classic, c.score, 22), c.classicRate) << c.score;
        EXPECT_EQ(game::rules::rateFor(relaxed, c.score, 22), c.relaxedRate) << c.score;
    }
}

}  // namespace
