// The drawn snake against its rules: the glide between steps, turns, wraps and the moment
// of death, played through keys and buttons as a player would.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "game/gameplay/snake_view.h"
#include "support/harness.h"

namespace {

using engine::Key;
using engine::Vec2f;
using engine::Vec2i;
using testing_support::Harness;
using testing_support::key;
using testing_support::press;

float distance(Vec2f a, Vec2f b) { return std::hypot(a.x - b.x, a.y - b.y); }
Vec2f cell(Vec2i c) { return {static_cast<float>(c.x), static_cast<float>(c.y)}; }

game::SnakeView& view(const Harness& g) { return *g.e->findObjectOfType<game::SnakeView>(); }

TEST(SnakeView, GlidesBetweenStepsAndMeetsTheRulesHeadAtEachStep) {
    Harness g("MapEasy");
    ASSERT_NE(g.e->findObjectOfType<game::SnakeView>(), nullptr);
    g.run(1);
    Vec2i head = g.map().head();
    Vec2f drawn = view(g).drawnHead();
    int steps = 0, glides = 0, wraps = 0;
    // Long enough to cross the 17-cell board and wrap at its top edge.
    for (int f = 0; f < 300; ++f) {
        g.run(1);
        const Vec2i h = g.map().head();
        const Vec2f d = view(g).drawnHead();
        if (h != head) {
            ++steps;
            if (std::abs(h.y - head.y) > 1) ++wraps;
            // No lag: the frame of a step draws the head on the cell the rules just gave it.
            EXPECT_LT(distance(d, cell(h)), 0.2f) << "frame " << f;
        } else {
            // Between steps the head moves on, toward the cell it will enter.
            if (distance(d, drawn) > 0.05f) ++glides;
            EXPECT_LT(distance(d, cell(h)), 1.01f) << "frame " << f;
        }
        head = h;
        drawn = d;
    }
    EXPECT_GE(steps, 20);
    EXPECT_GE(wraps, 1);
    EXPECT_GE(glides, 3 * steps);

    // Paused, game time stands still and so does the glide.
    g.frame(press("pauseButton"));
    const Vec2f frozen = view(g).drawnHead();
    g.run(30);
    EXPECT_EQ(view(g).drawnHead(), frozen);
}

TEST(SnakeView, TurnsBendTheGlideWithoutJumps) {
    // A turn pressed at the start of a tick, a sixth and a third into it: every frame's head
    // movement stays within a quarter of a cell, and each step lands inside the rules' head cell.
    for (int delay : {0, 1, 2}) {
        Harness g("MapEasy");
        g.run(1);
        Vec2i head = g.map().head();
        while (g.map().head() == head) g.run(1);
        g.run(delay);
        head = g.map().head();
        Vec2f drawn = view(g).drawnHead();
        g.frame(key(Key::Right));
        float worst = distance(view(g).drawnHead(), drawn);
        drawn = view(g).drawnHead();
        int turnedSteps = 0;
        for (int f = 0; f < 30; ++f) {
            g.run(1);
            const Vec2f d = view(g).drawnHead();
            worst = std::max(worst, distance(d, drawn));
            if (g.map().head() != head) {
                head = g.map().head();
                EXPECT_LT(distance(d, cell(head)), 0.5f) << "delay " << delay << " frame " << f;
                if (g.map().currentDirection() == game::kRight) ++turnedSteps;
            }
            drawn = d;
        }
        EXPECT_GE(turnedSteps, 2) << "delay " << delay;
        EXPECT_LE(worst, 0.25f) << "delay " << delay;
    }
}

// A turn pressed on one frame of a tick, and how the drawn snake moved around it.
struct LateTurn {
    int framesLeft = -1;  // from the press to the step that takes the turn
    float worstJump = 0;  // the largest move of the head in a frame beyond the glide's own
    float leastJump = 0;  // the least worst jump of any path into the new cell in those frames
    float worstTailMove = 0;
    bool connected = true;
};

// Distance from p to the square of cell c.
float toCell(Vec2f p, Vec2i c) {
    const float dx = std::max(std::abs(p.x - c.x) - 0.5f, 0.0f), dy = std::max(std::abs(p.y - c.y) - 0.5f, 0.0f);
    return std::hypot(dx, dy);
}

// Plays MapEasy at the speed `score` gives, presses `turn` `pressFrame` frames after a step,
// and follows the snake until a tick after the turn is taken.
LateTurn turnPressedAt(int score, float rate, Key turn, int pressFrame) {
    Harness g("MapEasy", 3);
    g.run(1);
    g.scoreValue("MapEasy") = score;
    // The tick's wait takes the new speed at its next start.
    for (int steps = 0; steps < 3;) {
        const Vec2i h = g.map().head();
        g.run(1);
        if (g.map().head() != h) ++steps;
    }
    g.run(pressFrame - 1);
    const float glide = rate / 60;
    Vec2f drawn = view(g).drawnHead();
    Vec2f tail = view(g).bandPieces().front().front();
    const Vec2f beforePress = drawn;
    LateTurn r;
    for (int f = 0, stepsAfter = 0; stepsAfter < 2 && f < 60; ++f) {
        const Vec2i h = g.map().head();
        g.frame(f == 0 ? key(turn) : engine::FrameInput{});
        const Vec2f d = view(g).drawnHead();
        const auto pieces = view(g).bandPieces();
        r.connected = r.connected && pieces.size() == 1;
        r.worstJump = std::max(r.worstJump, distance(d, drawn) - glide);
        r.worstTailMove = std::max(r.worstTailMove, distance(pieces.front().front(), tail));
        if (g.map().head() != h) {
            if (r.framesLeft < 0 && g.map().head() != h + game::kUp) {
                r.framesLeft = f;
                EXPECT_LT(toCell(d, g.map().head()), 1e-3f) << "the step's frame draws the head in the rules' cell";
                // The press frame is the first that can know of the turn.
                r.leastJump = toCell(beforePress, g.map().head()) / static_cast<float>(f + 1) - glide;
            }
            if (r.framesLeft >= 0) ++stepsAfter;
        }
        drawn = d;
        tail = pieces.front().front();
    }
    EXPECT_EQ(g.scoreValue("MapEasy"), score) << "a fruit was eaten and changed the speed";
    return r;
}

TEST(SnakeView, TurnsPressedOnAnyFrameOfATickJumpNoMoreThanTheGeometryForces) {
    // Each frame of a tick, the last (the step's own) included, both ways, at two speeds.
    for (const auto& [score, rate] : {std::pair{50, 10.0f}, std::pair{190, 20.0f}}) {
        const int framesPerTick = static_cast<int>(60 / rate);
        for (Key turn : {Key::Left, Key::Right})
            for (int pressFrame = 1; pressFrame <= framesPerTick; ++pressFrame) {
                const LateTurn r = turnPressedAt(score, rate, turn, pressFrame);
                const std::string at = std::to_string(static_cast<int>(rate)) + " steps a second, " +
                                       (turn == Key::Left ? "left" : "right") + ", frame " + std::to_string(pressFrame);
                ASSERT_GE(r.framesLeft, 1) << at;
                // With a frame to spare a quarter cell is always enough; on the last frame only
                // what it takes to reach the new cell at all.
                const float bound = r.framesLeft >= 2 ? 0.25f : std::max(0.25f, r.leastJump + 0.02f);
                EXPECT_LE(r.worstJump, bound) << at;
                EXPECT_LE(r.worstTailMove, rate / 60 + 1e-3f) << at;
                EXPECT_TRUE(r.connected) << at;
            }
    }
}

TEST(SnakeView, BandIsOneConnectedPieceExceptOverAWrap) {
    Harness g("MapEasy");
    g.run(20);
    // Three cells tall in the middle of the board: one piece from tail to head.
    auto pieces = view(g).bandPieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].back(), view(g).drawnHead());
    // Heading for the top edge, the band leaves at the top and comes in at the bottom.
    bool split = false;
    for (int f = 0; f < 200 && !split; ++f) {
        g.run(1);
        split = view(g).bandPieces().size() == 2;
    }
    EXPECT_TRUE(split);
}

TEST(SnakeView, DeathIsDrawnWhereItHappensAndTheCardStillWaitsASecond) {
    struct Case {
        const char* scene;
        Key turn;          // from the start, heading up from the middle
        bool onFatalCell;  // the head is drawn on the fatal cell, or against the edge it left by
    };
    for (const Case& c : {Case{"MapHard", Key::Left, true}, Case{"MapHard", Key::Up, false}}) {
        Harness h(c.scene);
        h.run(2);
        h.frame(key(c.turn));
        int frames = 0;
        while (!h.map().gameIsOver() && frames++ < 600) h.run(1);
        ASSERT_TRUE(h.map().gameIsOver()) << c.scene;
        const Vec2i head = h.map().head();
        const Vec2f drawn = view(h).drawnHead();
        if (c.onFatalCell) {
            // Hard's left column kills: the rules put the head on it, and so does the drawing.
            EXPECT_EQ(head.x, 0);
            EXPECT_EQ(drawn, cell(head));
        } else {
            // Leaving over the top: the head is drawn pressed against the top edge.
            EXPECT_EQ(head.y, h.map().board().gridBounds.y - 1);
            EXPECT_EQ(drawn, (Vec2f{cell(head).x, cell(head).y + 0.5f}));
        }
        h.run(59);
        EXPECT_EQ(view(h).drawnHead(), drawn);
        EXPECT_FALSE(h.shown("gameOverScene"));
        h.run(1);
        EXPECT_TRUE(h.shown("gameOverScene"));
    }
}

}  // namespace

namespace {

// Whether the board's topmost layer at canvas point (x, y) is drawn in a colour of danger.
bool dangerAt(const Harness& h, float x, float y) {
    const engine::GameObject* top = nullptr;
    h.e->forEachObject([&](engine::GameObject& o) {
        if (!o.parent() || o.parent()->name != "board" || !o.activeInHierarchy() || !o.visual) return;
        // Lower z is drawn later, on top.
        if (h.e->canvasRect(o).contains(x, y) && (!top || o.position().z < top->position().z)) top = &o;
    });
    if (!top) return false;
    const engine::Color c = top->visual->fill();
    return c.r > 0.4f && c.r > 2 * c.g;
}

TEST(SnakeView, EveryDeadlyEdgeIsDrawnAsDeadly) {
    struct Case {
        const char* scene;
        bool adFree;
        bool columnsAndBottom;  // the edge cells themselves kill
    };
    for (const Case& c :
         {Case{"MapHard", false, true}, Case{"PlayinScene", false, true}, Case{"PlayinScene", true, false}}) {
        std::vector<std::filesystem::path> dirs;
        if (c.adFree) dirs.push_back(std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree");
        dirs.push_back(SNAKE_SOURCE_SCENES);
        Harness h(c.scene, 7, dirs);
        h.run(1);
        const auto& board = h.map().board();
        const Vec2i g = board.gridBounds;
        const auto& camera = h.e->scene().camera;
        const float cellPx = camera.pixelsPerUnit;
        auto at = [&](Vec2i cell, float dx = 0, float dy = 0) {
            const Vec2f w = board.worldPoint(cell);
            return camera.toCanvas({w.x + dx, w.y + dy, 0});
        };
        for (int i = 0; i < g.x; ++i) {
            // Leaving over the top kills on every one of these maps: drawn just above the top row.
            const auto top = at({i, g.y - 1}, 0, 0.5f + 2 / cellPx);
            EXPECT_TRUE(dangerAt(h, top.x, top.y)) << c.scene << " top, column " << i;
            if (c.columnsAndBottom) {
                const auto left = at({0, i}), right = at({g.x - 1, i}), bottom = at({i, 0});
                EXPECT_TRUE(dangerAt(h, left.x, left.y)) << c.scene << " left, row " << i;
                EXPECT_TRUE(dangerAt(h, right.x, right.y)) << c.scene << " right, row " << i;
                EXPECT_TRUE(dangerAt(h, bottom.x, bottom.y)) << c.scene << " bottom, column " << i;
            } else {
                // Only leaving kills: the rim around the board says so on every side.
                const auto left = at({0, i}, -0.5f - 2 / cellPx), below = at({i, 0}, 0, -0.5f - 2 / cellPx);
                EXPECT_TRUE(dangerAt(h, left.x, left.y)) << c.scene << " rim, row " << i;
                EXPECT_TRUE(dangerAt(h, below.x, below.y)) << c.scene << " rim, column " << i;
                const auto inside = at({i, 0});
                EXPECT_FALSE(dangerAt(h, inside.x, inside.y)) << c.scene << " cell " << i;
            }
        }
    }
}

}  // namespace
