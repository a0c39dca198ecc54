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

// Distance from p to the square of cell c.
float toCell(Vec2f p, Vec2i c) {
    const float dx = std::max(std::abs(p.x - c.x) - 0.5f, 0.0f), dy = std::max(std::abs(p.y - c.y) - 0.5f, 0.0f);
    return std::hypot(dx, dy);
}

TEST(SnakeView, TheHeadGlidesInsideTheRulesHeadCellAndStandsStillWhilePaused) {
    Harness g("MapEasy");
    g.run(1);
    Vec2i head = g.map().head();
    int steps = 0, wraps = 0;
    // Long enough to cross the 17-cell board and wrap at its top edge.
    for (int f = 0; f < 300; ++f) {
        g.run(1);
        const Vec2i h = g.map().head();
        const Vec2f d = view(g).drawnHead();
        if (h != head) {
            ++steps;
            if (std::abs(h.y - head.y) > 1) ++wraps;
            // The step's frame starts the glide at the back edge of the rules' new cell, as far
            // in as the rules' new tick has run.
            const float back = std::abs(h.y - head.y) > 1 ? -0.5f : h.y - 0.5f;
            EXPECT_NEAR(d.y, back + static_cast<float>(g.map().pose().progress), 1e-3f) << "frame " << f;
        }
        // Never ahead of the rules: inside the cell they give the head.
        EXPECT_LT(toCell(d, h), 1e-4f) << "frame " << f;
        head = h;
    }
    EXPECT_GE(steps, 20);
    EXPECT_GE(wraps, 1);

    // Paused, game time stands still and so does the glide.
    g.frame(press("pauseButton"));
    const Vec2f frozen = view(g).drawnHead();
    g.run(30);
    EXPECT_EQ(view(g).drawnHead(), frozen);
}

// Plays MapEasy at the speed `score` gives, presses `turn` `pressFrame` frames after a step,
// and follows the band for two ticks from the press: how far its tail end moved in a frame,
// and whether it stayed one piece.
std::pair<float, bool> tailAroundATurn(int score, float rate, Key turn, int pressFrame) {
    Harness g("MapEasy", 3);
    g.run(1);
    g.scoreValue("MapEasy") = score;
    for (int steps = 0; steps < 3;) {
        const Vec2i h = g.map().head();
        g.run(1);
        if (g.map().head() != h) ++steps;
    }
    g.run(pressFrame - 1);
    Vec2f tail = view(g).bandPieces().front().front();
    float worst = 0;
    bool connected = true;
    for (int f = 0; f < static_cast<int>(2 * 60 / rate); ++f) {
        g.frame(f == 0 ? key(turn) : engine::FrameInput{});
        const auto pieces = view(g).bandPieces();
        connected = connected && pieces.size() == 1;
        worst = std::max(worst, distance(pieces.front().front(), tail));
        tail = pieces.front().front();
    }
    EXPECT_EQ(g.scoreValue("MapEasy"), score) << "a fruit was eaten and changed the speed";
    return {worst, connected};
}

TEST(SnakeView, TheTailFollowsATurnAtTheGlidesPaceAndTheBandStaysWhole) {
    for (const auto& [score, rate] : {std::pair{50, 10.0f}, std::pair{190, 20.0f}}) {
        const int framesPerTick = static_cast<int>(60 / rate);
        for (Key turn : {Key::Left, Key::Right})
            for (int pressFrame = 1; pressFrame <= framesPerTick; ++pressFrame) {
                const auto [worst, connected] = tailAroundATurn(score, rate, turn, pressFrame);
                const std::string at =
                    std::to_string(static_cast<int>(rate)) + " steps a second, frame " + std::to_string(pressFrame);
                EXPECT_LE(worst, rate / 60 + 1e-3f) << at;
                EXPECT_TRUE(connected) << at;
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
        // Game time has stopped; the head finishes its way in real time, at the glide's pace.
        h.run(6);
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
        h.run(53);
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
