/*
 * Drives the three maps' rules through a harness and checks the state the game map holds
 * afterwards. Some tests run real frames, with keys, a joystick or the pause button, to check
 * timing and steering; the others hand a cell straight to MoveSnakeHead, which reaches an edge, a
 * wall or a fruit in one call without waiting for the tick. Results are read from the map's
 * accessors, from the time scale, which drops to 0 when a game ends, and from the JSON trace. A
 * harness first runs a frame so that the scene has started, since heads, fruits and walls are read
 * after that. Fixed seeds make the random draws repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "game/scoring/score_label.h"
#include "support/harness.h"

namespace {

using game::Vec2i;
using nlohmann::json;
using testing_support::Harness;
using testing_support::TempDir;

// A copy of a built-in scene with some controller values changed, in a folder of its own.
struct VariedScene {
    // A test declares its VariedScene ahead of the Harness that reads from this folder, so the
    // folder object is destroyed after the harness.
    TempDir dir;
    // Keeps the base scene's file name, so a harness given this folder loads the changed copy
    // under the usual scene name.
    VariedScene(const std::string& base, const json& changes) {
        std::ifstream in(std::filesystem::path(SNAKE_SOURCE_SCENES) / (base + ".json"));
        json scene = json::parse(in);
        // Objects without a name are passed over. The changes go into the first behaviour listed
        // on GameController, and a key it does not have yet is added without complaint, so a
        // misspelt key changes nothing the test meant to change.
        for (auto& o : scene["objects"])
            if (o.value("name", "") == "GameController")
                for (auto& [k, v] : changes.items()) o["behaviours"][0][k] = v;
        dir.write(base + ".json", scene.dump());
    }
};

// Counts frames until the head leaves (8, 8). Sums of fractions such as 1/60 are not exact in
// binary, so six of them need not come to precisely 0.1; the step is still expected on the sixth
// frame and not on the seventh.
TEST(MapTest, SnakeStartsInTheMiddleAndStepsATenthOfASecondAfterTheStart) {
    // The frame, counted from the one in which the scene starts, whose frame time brings the
    // game clock to a tenth of a second: not one frame later.
    struct Case {
        const char* what;
        // Used in turn and begun again at the end, so one entry gives a steady rate and two give
        // an alternating one.
        std::vector<double> frameTimes;  // repeated
        int stepFrame;
    };
    const Case cases[] = {
        {"30 Hz", {1.0 / 30}, 3},
        {"60 Hz", {1.0 / 60}, 6},
        {"144 Hz", {1.0 / 144}, 15},  // 14.4 frames: the 15th passes the tenth
        {"uneven 20/30 ms", {0.02, 0.03}, 4},
    };
    for (const auto& c : cases) {
        Harness h("MapEasy");
        std::size_t next = 0;
        // The starting frame uses up the first entry. With 20 and 30 ms the counted frames are
        // therefore 30, 20, 30 and 20 ms, which reach 100 ms on the fourth.
        auto frame = [&] { h.e->frame(c.frameTimes[next++ % c.frameTimes.size()], {}); };
        frame();  // the frame in which the scene starts
        EXPECT_EQ(h.map().snakeCells(), (std::vector<Vec2i>{{8, 8}}));
        // The head's cell is the one cell of the 17 x 17 board that is not open at the start.
        EXPECT_EQ(h.map().openCells().size(), 17u * 17u - 1);
        int frames = 0;
        // The limit turns a snake that does not step into a failed count instead of an endless
        // loop.
        while (h.map().head() == Vec2i{8, 8} && frames < 100) {
            frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.stepFrame) << c.what;
        EXPECT_EQ(h.map().head(), (Vec2i{8, 9})) << c.what;
    }
}

// Covers three outcomes of a move: it wraps to the opposite side, it kills with the head on the
// deadly cell, or it kills with the head left where it was. On Easy's 17 columns, x = -1 becomes
// 16 and x = 17 becomes 0.
TEST(MapTest, EdgeRulesOfEachMap) {
    struct Case {
        const char* scene;
        // May be far from the head: the move is judged by the cell it names, not by its distance.
        Vec2i target;
        bool gameOver;
        Vec2i head;  // where the head stands afterwards
    };
    const Case cases[] = {
        {"MapEasy", {-1, 4}, false, {16, 4}},       {"MapEasy", {3, 17}, false, {3, 0}},
        {"MapEasy", {17, 7}, false, {0, 7}},        {"MapEasy", {5, -1}, false, {5, 16}},
        {"MapHard", {0, 6}, true, {0, 6}},  // deadly, yet the head enters
        {"MapHard", {16, 6}, true, {16, 6}},        {"MapHard", {6, 0}, true, {6, 0}},
        {"MapHard", {6, 16}, false, {6, 16}},  // the top row is safe
        {"MapHard", {6, 17}, true, {8, 8}},    // leaving over the top: the snake stays
        {"PlayinScene", {12, 24}, false, {12, 24}}, {"PlayinScene", {6, 8}, true, {6, 8}},  // a wall
        {"PlayinScene", {18, 16}, true, {18, 16}},
    };
    for (const auto& c : cases) {
        Harness h(c.scene);
        h.run(1);
        const Vec2i start = h.map().head();
        h.map().MoveSnakeHead(c.target);
        EXPECT_EQ(h.e->timeScale(), c.gameOver ? 0.0 : 1.0) << c.scene << " " << c.target.x << "," << c.target.y;
        // A fatal move off the board is compared with the starting head read from the map; the
        // other cases use the table's cell.
        EXPECT_EQ(h.map().head(), c.gameOver && !h.map().board().onBoard(c.target) ? start : c.head) << c.scene;
        // Dying at an edge or a wall ends the game through the time scale and leaves isAlive true.
        // A bite is what clears it, as the self-bite test shows.
        EXPECT_TRUE(h.map().isAlive());
    }
}

// The adfree folder is listed ahead of the ordinary scenes. A move into the leftmost column goes
// on playing, and the next one, past it, ends the game.
TEST(MapTest, AdFreeEditionDiesOnlyOffTheBoard) {
    Harness h("PlayinScene", 7, {std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree", SNAKE_SOURCE_SCENES});
    h.run(1);
    h.map().MoveSnakeHead({0, 4});
    EXPECT_EQ(h.e->timeScale(), 1.0);
    // A copy, so the comparison below is with the body as it was before the fatal move.
    const auto cells = h.map().snakeCells();
    h.map().MoveSnakeHead({-1, 4});
    EXPECT_EQ(h.e->timeScale(), 0.0);
    EXPECT_EQ(h.map().snakeCells(), cells);
}

// The expected list runs up the bar at x = 6 and then up the one at x = 18, nine cells each, and
// the comparison depends on that order. Since the open list still holds wall cells, whatever
// places fruit has to rule walls out separately.
TEST(MapTest, WallsAreTheTwoBarsWhateverTheDraws) {
    for (std::uint64_t seed : {1u, 2u, 99u}) {
        Harness h("PlayinScene", seed);
        h.run(1);
        std::vector<Vec2i> want;
        for (int x : {6, 18})
            for (int y = 8; y <= 16; ++y) want.push_back({x, y});
        const auto& walls = h.map().wallCells();
        EXPECT_EQ(std::vector<Vec2i>(walls.begin(), walls.end()), want);
        EXPECT_EQ(h.map().openCells().size(), 25u * 25u - 1);  // walls stay in the open list
    }
}

// The snake starts as one cell, and each move uses one unit of growth while any is left. Three
// moves make it four cells long with its tail on (8, 8). With growth 3 nothing is left, so the
// tail moves off as the head arrives; with growth 4 one unit remains, the tail stays and the head
// runs into it.
TEST(MapTest, TailLeavesInTimeButAGrowingSnakeBitesItself) {
    for (int growth : {3, 4}) {
        VariedScene scene("MapEasy", {{"excessLength", growth}});
        Harness h("MapEasy", 7, {scene.dir.path});
        h.run(1);
        for (Vec2i c : {Vec2i{8, 9}, Vec2i{9, 9}, Vec2i{9, 8}}) h.map().MoveSnakeHead(c);
        h.map().MoveSnakeHead({8, 8});  // the cell the tail is leaving, unless the snake grows
        const bool dies = growth == 4;
        EXPECT_EQ(h.map().isAlive(), !dies) << growth;
        EXPECT_EQ(h.map().head(), dies ? (Vec2i{9, 8}) : (Vec2i{8, 8}));
        // Four cells either way: the surviving snake gains a head and loses a tail, and the fatal
        // move changes nothing.
        EXPECT_EQ(h.map().snakeCells().size(), 4u);
        // Each cell is either open or under the snake, so the two counts must add up to the whole
        // board, after a death as well.
        EXPECT_EQ(h.map().openCells().size() + h.map().snakeCells().size(), 17u * 17u);
        if (dies) {
            // A bitten snake turns opaque red.
            EXPECT_EQ(h.trace()["map"]["materials"]["snake"], json({1.0, 0.0, 0.0, 1.0}));
        }
    }
}

// The direction in force and the direction asked for are separate: a key's frame records the
// request, and the following frame takes it up.
TEST(MapTest, ATurnIsTakenOneFrameAfterTheKeyAndTheJoystickWinsOverAKey) {
    Harness h("MapEasy");
    h.runSeconds(0.3);  // past the first steps, so the latest step was up
    h.frame(testing_support::key(engine::Key::Right));
    EXPECT_EQ(h.map().currentDirection(), (Vec2i{0, 1}));
    h.run(1);
    EXPECT_EQ(h.map().currentDirection(), (Vec2i{1, 0}));

    // Three inputs compete here: the key asks for down, the stick leans further up (0.9) than
    // right (0.7), and right is the expected result.
    engine::FrameInput both = testing_support::key(engine::Key::Down);
    both.joystickSet = true;
    both.joystickH = 0.7f;
    both.joystickV = 0.9f;  // horizontal is tested first
    h.runSeconds(0.2);
    h.frame(both);
    EXPECT_EQ(h.trace()["map"]["newDir2"], json({1, 0}));
}

// Eats each of the three fruit slots in a game of its own, with i choosing both the seed and the
// slot. The ranges include both ends.
TEST(MapTest, EatingScoresGrowsMovesTheFruitAndRecolours) {
    const std::vector<std::pair<const char*, std::array<int, 2>>> ranges = {
        {"MapEasy", {5, 9}}, {"MapHard", {7, 13}}, {"PlayinScene", {7, 13}}};
    for (const auto& [scene, range] : ranges) {
        for (int i = 0; i < 3; ++i) {
            Harness h(scene, 20 + i);
            h.run(1);
            auto& m = h.map();
            // Growth still owed before the meal. Trace values are read again after the move,
            // because these are copies.
            const int growth = h.trace()["map"]["excessLength"];
            const Vec2i fruit = m.fruitCells()[static_cast<std::size_t>(i)];
            const int before = h.trace()["map"]["score"];
            m.MoveSnakeHead(fruit);
            const json t = h.trace()["map"];
            const int points = t["score"].get<int>() - before;
            EXPECT_GE(points, range[0]) << scene;
            EXPECT_LE(points, range[1]) << scene;
            EXPECT_EQ(t["ranbowCount"], 1);
            // The fruit adds one unit and the move that eats it spends one, so the growth owed
            // ends where it began.
            EXPECT_EQ(t["excessLength"], growth + 1 - 1);  // +fruitScore, then one segment grown
            // The eaten fruit's replacement takes the same slot, so index i now gives the new
            // position.
            const Vec2i placed = m.fruitCells()[static_cast<std::size_t>(i)];
            EXPECT_NE(placed, fruit);
            EXPECT_NE(placed, m.rainbowCell());
            for (int j = 0; j < 3; ++j)
                if (j != i) {
                    EXPECT_NE(placed, m.fruitCells()[static_cast<std::size_t>(j)]);
                }
            if (m.variant().walls) {
                for (const auto& w : m.wallCells()) EXPECT_NE(placed, w);
            }
            for (const auto& channel : t["materials"]["snake"]) {
                // Channels are stored from 0 to 1, so they are scaled by 255 and matched to 0, 122
                // or 255 with a small allowance for float rounding. An alpha of 1 passes as 255.
                const float c = channel.get<float>() * 255.0f;
                EXPECT_TRUE(std::abs(c) < 0.01f || std::abs(c - 122) < 0.01f || std::abs(c - 255) < 0.01f) << c;
            }
        }
    }
}

// Clears the rainbow fruit a game starts with, then eats ordinary fruit until the next one comes.
// Checking before each meal that none is active pins its arrival to the exact count, not merely to
// some count up to it.
TEST(MapTest, RainbowFruitComesAtTheMapsCountAndIsWorthMore) {
    struct Case {
        const char* scene;
        // How many fruits must be eaten before the rainbow fruit appears.
        int at;
        bool logs;
    };
    for (const Case& c : {Case{"MapEasy", 6, false}, Case{"MapHard", 6, true}, Case{"PlayinScene", 5, true}}) {
        Harness h(c.scene, 5);
        h.run(1);
        EXPECT_TRUE(h.trace()["map"]["rainbow"]["active"]) << "the game starts with a rainbow fruit";
        // Direct calls to MoveSnakeHead still work at time scale 0, so the meals counted below are
        // the only moves.
        h.e->setTimeScale(0);  // the snake holds still while we count
        h.runSeconds(6);       // the start-up rainbow fruit expires in real time
        EXPECT_FALSE(h.trace()["map"]["rainbow"]["active"]);
        auto& m = h.map();
        bool logged = false;
        for (int n = 1; n <= c.at; ++n) {
            EXPECT_FALSE(m.rainbowActive()) << c.scene << " after " << n - 1;
            m.MoveSnakeHead(m.fruitCells()[0]);
            const json t = h.trace();
            for (const auto& line : t["log"]) logged |= line == "isActiveRainbow: True";
        }
        EXPECT_TRUE(m.rainbowActive()) << c.scene;
        EXPECT_EQ(logged, c.logs) << c.scene;
        const Vec2i r = m.rainbowCell();
        for (const auto& f : m.fruitCells()) EXPECT_NE(r, f);
        EXPECT_NE(r, m.head());
        if (m.variant().walls) {
            for (const auto& w : m.wallCells()) EXPECT_NE(r, w);
        }
        // The rules activate the fruit during the move itself, but its being shown follows in a
        // later frame; the same holds for hiding it after it is eaten.
        h.run(1);
        EXPECT_TRUE(h.trace()["map"]["rainbow"]["shown"]);

        const int score = h.trace()["map"]["score"], growth = h.trace()["map"]["excessLength"];
        m.MoveSnakeHead(r);
        const json t = h.trace()["map"];
        EXPECT_GE(t["score"].get<int>() - score, 20);
        EXPECT_LE(t["score"].get<int>() - score, 39);
        // A rainbow fruit adds two units of growth and the move spends one, so one more is owed
        // than before.
        EXPECT_EQ(t["excessLength"], growth + 2 - 1);
        // The rainbow fruit counts as a meal too: on Easy the count goes from 6 to 7.
        EXPECT_EQ(t["ranbowCount"], c.at + 1);
        EXPECT_FALSE(t["rainbow"]["active"]);
        h.run(1);
        EXPECT_FALSE(h.trace()["map"]["rainbow"]["shown"]);
    }
}

TEST(MapTest, RainbowFruitExpiresInRealTimeWhilePaused) {
    Harness h("MapHard", 9);
    h.run(1);
    h.frame(testing_support::press("pauseButton"));
    EXPECT_EQ(h.e->timeScale(), 0.0);
    bool logged = false;
    // The trace is read after every frame, so the log line is caught in whichever frame it
    // appears.
    for (int f = 0; f < 6 * 60; ++f) {
        h.run(1);
        const json t = h.trace();
        for (const auto& line : t["log"]) logged |= line == "isActive After Destroy: False";
    }
    EXPECT_TRUE(logged);
    EXPECT_FALSE(h.trace()["map"]["rainbow"]["active"]);
    EXPECT_FALSE(h.trace()["map"]["rainbow"]["shown"]);
}

// Growth of 40 exceeds the 25 cells, so the tail stays put and each move covers one more cell.
TEST(MapTest, ANearlyFullBoardDoesNotHangAndFruitLeavesTheBoard) {
    VariedScene scene("MapEasy", {{"gridSize", 4.0}, {"cikis", 5}, {"excessLength", 40}});
    Harness h("MapEasy", 3, {scene.dir.path});
    h.run(1);
    auto& m = h.map();
    ASSERT_EQ(m.board().gridBounds, (Vec2i{5, 5}));
    // A serpentine over every cell but the start cell fills the board but one cell.
    for (int x = 0; x < 5; ++x)
        for (int i = 0; i < 5; ++i) {
            // Even columns run upward and odd ones downward, so each column ends beside the start
            // of the next. Skipping (2, 2), where the snake already lies, and (4, 0), which stays
            // free, leaves 23 moves and 24 covered cells.
            const Vec2i c{x, x % 2 == 0 ? i : 4 - i};
            if (c != Vec2i{2, 2} && c != Vec2i{4, 0}) m.MoveSnakeHead(c);
            h.e->setTimeScale(1);
        }
    ASSERT_TRUE(m.isAlive());
    EXPECT_EQ(m.openCells().size(), 1u);
    // The search for a place has to give up when its draws cannot succeed, and (-1, -1) marks a
    // fruit that is off the board.
    for (const auto& f : m.fruitCells()) EXPECT_EQ(f, (Vec2i{-1, -1})) << "no acceptable position is left";
    h.run(30);  // frames go on as usual
    EXPECT_EQ(h.trace()["map"]["fruits"][0], json({-1, -1}));
}

TEST(MapTest, NoStartingFruitLiesUnderTheHeadOrOnAWall) {
    // Seed 34 of Easy drew the head's cell and seed 8 of Ultra the wall cell (18, 15).
    const std::vector<std::filesystem::path> adFree = {std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree",
                                                       SNAKE_SOURCE_SCENES};
    struct Case {
        const char* scene;
        std::vector<std::filesystem::path> dirs;
    };
    const Case cases[] = {{"MapEasy", {SNAKE_SOURCE_SCENES}},
                          {"MapHard", {SNAKE_SOURCE_SCENES}},
                          {"PlayinScene", {SNAKE_SOURCE_SCENES}},
                          {"PlayinScene", adFree}};
    // Sixty seeds for each of four set-ups. The check comes after a single frame, before the first
    // step, so the head is still on its starting cell.
    for (const auto& c : cases)
        for (std::uint64_t seed = 1; seed <= 60; ++seed) {
            Harness h(c.scene, seed, c.dirs);
            h.run(1);
            const auto& m = h.map();
            const auto walls = m.wallCells();
            for (const auto& f : m.fruitCells()) {
                EXPECT_NE(f, m.head()) << c.scene << " seed " << seed;
                if (m.variant().walls) {
                    EXPECT_EQ(std::count(walls.begin(), walls.end(), f), 0) << c.scene << " seed " << seed;
                }
            }
        }
}

// Plays through real frames because the fault to catch lies in the order within one step: the new
// fruit must be placed with the head's destination already counted as taken.
TEST(MapTest, FruitEatenInAStepIsNeverPlacedWhereTheHeadGoes) {
    // A 5 x 5 board makes the draw land on the head's next cell often. The player steers for
    // the nearest fruit with the arrow keys, game after game.
    VariedScene scene("MapEasy", {{"gridSize", 4.0}, {"cikis", 5}});
    int eaten = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        Harness h("MapEasy", seed, {scene.dir.path});
        h.run(1);
        auto& m = h.map();
        // A game ends early on a bite or when the time scale leaves 1.
        for (int f = 0; f < 1200 && m.isAlive() && h.e->timeScale() == 1; ++f) {
            const Vec2i head = m.head();
            Vec2i target = m.fruitCells()[0];
            // Nearest by columns plus rows, without regard to wrapping; on a tie the earlier slot
            // is kept.
            for (const auto& c : m.fruitCells())
                if (std::abs(c.x - head.x) + std::abs(c.y - head.y) <
                    std::abs(target.x - head.x) + std::abs(target.y - head.y))
                    target = c;
            // Closes the sideways gap first and the vertical one after it. From (1, 1) to (3, 4)
            // it presses Right until x is 3, then Up.
            const engine::Key k = target.x > head.x   ? engine::Key::Right
                                  : target.x < head.x ? engine::Key::Left
                                  : target.y > head.y ? engine::Key::Up
                                                      : engine::Key::Down;
            // Taken before the frame, so the difference afterwards is what this one frame ate.
            const int before = m.eatenCount();
            // A key turns the snake in the frame after it; a finger lifts between two presses.
            h.frame(f % 2 == 0 ? testing_support::key(k) : engine::FrameInput{});
            ASSERT_LE(m.eatenCount() - before, 1) << "a rainbow fruit placed and eaten in one step, seed " << seed;
            eaten += m.eatenCount() - before;
            const auto& body = m.snakeCells();
            for (const auto& c : m.fruitCells())
                ASSERT_EQ(std::count(body.begin(), body.end(), c), 0)
                    << "fruit at " << c.x << "," << c.y << " under the snake, seed " << seed << " frame " << f;
        }
    }
    // Without a minimum number of meals the checks above could pass having tried hardly any
    // placements.
    EXPECT_GT(eaten, 100) << "the games must eat often enough to try the placement";
}

}  // namespace
