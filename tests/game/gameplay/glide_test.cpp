// The glide as the player sees it: the head found in screenshots of every frame around a turn
// or a death, against what the rules did in those frames. Turns come from keys and taps on
// the arrows, at every moment of a step.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/screenshot.h"

namespace {

using engine::Key;
using engine::Vec2f;
using engine::Vec2i;
using testing_support::Harness;
using testing_support::key;
using testing_support::Screenshot;

// The board's cells in canvas pixels, from the scene's own layout.
struct Grid {
    Vec2f origin;  // the centre of cell (0, 0)
    float cellPx = 0;
    explicit Grid(const Harness& h) {
        const auto& b = h.map().board();
        const auto& camera = h.e->scene().camera;
        const Vec2f w0 = b.worldPoint({0, 0}), w1 = b.worldPoint({1, 0});
        origin = camera.toCanvas({w0.x, w0.y, 0});
        cellPx = camera.toCanvas({w1.x, w1.y, 0}).x - origin.x;
    }
    // Cell coordinates (x right, y up) of a canvas point.
    Vec2f cellAt(Vec2f px) const { return {(px.x - origin.x) / cellPx, (origin.y - px.y) / cellPx}; }
    engine::Rect board(Vec2i g) const {
        return {origin.x - cellPx / 2, origin.y - (g.y - 0.5f) * cellPx, g.x * cellPx, g.y * cellPx};
    }
};

// One frame as seen: the head in cells of the board as drawn (which shakes at a death), and
// what the rules held after that frame.
struct Seen {
    Vec2f head;
    float cellPx = 0;
    Vec2i direction;
    std::vector<Vec2i> cells;
    bool over = false;
};

float dot(Vec2f a, Vec2i d) { return a.x * d.x + a.y * d.y; }
Vec2f minus(Vec2f a, Vec2f b) { return {a.x - b.x, a.y - b.y}; }
float length(Vec2f a) { return std::hypot(a.x, a.y); }

// Looks for the head within `window` cells of where it was a frame ago (or anywhere on the
// board), since the board's shake at a death shows the dark page at its rounded corners.
Seen look(const Harness& g, int frame, const std::vector<Seen>& before = {}, float window = 1.5f) {
    Seen s;
    const Grid grid(g);
    const Screenshot shot(g);
    EXPECT_TRUE(shot.ok());
    engine::Rect area = grid.board(g.map().board().gridBounds);
    if (!before.empty()) {
        const Vec2f was = before.back().head;
        const float r = window * grid.cellPx;
        const Vec2f px{grid.origin.x + was.x * grid.cellPx, grid.origin.y - was.y * grid.cellPx};
        area = {px.x - r, px.y - r, 2 * r, 2 * r};
    }
    const auto head = shot.ok() ? testing_support::eyesCentre(shot, area) : std::nullopt;
    EXPECT_TRUE(head.has_value()) << "no head in sight in frame " << frame;
    s.head = grid.cellAt(head.value_or(Vec2f{}));
    s.cellPx = grid.cellPx;
    s.direction = g.map().currentDirection();
    s.cells = g.map().snakeCells();
    s.over = g.map().gameIsOver();
    return s;
}

Vec2i cellOf(Vec2f c) { return {static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y))}; }

enum class Edges { Wrap, Hard };

bool deadly(Edges e, Vec2i c, Vec2i g) {
    if (e == Edges::Wrap) return false;
    return c.x <= 0 || c.x >= g.x - 1 || c.y <= 0 || c.y >= g.y;
}

// What every frame must show, against the frame before it: a glide of even pace that never
// turns back, a head on the snake's own cells that never reaches a deadly cell before the
// rules do, and a turn that shows at once.
void checkFrames(const std::vector<Seen>& seen, Vec2i gridBounds, Edges edges, float rate, const std::string& what) {
    const float glide = rate / 60;  // cells a frame
    for (std::size_t f = 1; f < seen.size(); ++f) {
        const Seen &a = seen[f - 1], &b = seen[f];
        const std::string at = what + ", frame " + std::to_string(f);
        // Where the box of the eyes falls on whole pixels.
        const float pixel = 1.5f / b.cellPx;
        const Vec2f move = minus(b.head, a.head);
        EXPECT_LE(length(move), 1.5f * glide + pixel) << at;
        if (!b.over) {
            EXPECT_GE(dot(move, b.direction), -pixel) << at << ": backwards along the way";
        }
        if (f >= 2) {
            const Vec2f before = minus(a.head, seen[f - 2].head);
            EXPECT_GE(move.x * before.x + move.y * before.y, -pixel * glide) << at << ": the head turned back";
        }
        // A head just on a cell's edge counts as in the cell it is leaving.
        const Vec2i under = cellOf({b.head.x - b.direction.x * pixel, b.head.y - b.direction.y * pixel});
        EXPECT_TRUE(under.x >= 0 && under.y >= 0 && under.x < gridBounds.x && under.y < gridBounds.y)
            << at << ": off the board at " << b.head.x << "," << b.head.y;
        if (!b.over) {
            EXPECT_FALSE(deadly(edges, under, gridBounds)) << at << ": in a deadly cell before the rules";
            EXPECT_NE(std::find(b.cells.begin(), b.cells.end(), under), b.cells.end())
                << at << ": the head is drawn off the snake's cells";
        }
        // The frame after the rules take a turn already moves the new way.
        if (f + 1 < seen.size() && b.direction != a.direction && !seen[f + 1].over) {
            EXPECT_GT(dot(minus(seen[f + 1].head, b.head), b.direction), 0.3f * glide) << at << ": a turn not shown";
        }
    }
}

// Where a player taps to press the shown button `name`: the middle of its rectangle.
engine::FrameInput tapOn(const Harness& g, const std::string& name) {
    const nlohmann::json t = g.trace();
    for (const auto& b : t["buttons"])
        if (b["name"] == name) {
            const auto& r = b["rect"];
            return testing_support::tap(r[0].get<float>() + r[2].get<float>() / 2,
                                        r[1].get<float>() + r[3].get<float>() / 2);
        }
    ADD_FAILURE() << name << " is not on screen";
    return {};
}

// How a player turns: a key, or a finger on the arrow button.
enum class By { Key, Tap };

// Plays Easy at the rate that `score` gives, turns with `turn` `pressFrame` frames after a
// step, and looks at every frame from a few before the press until two steps after the turn.
void lookAtATurn(int score, float rate, Key turn, int pressFrame, By by) {
    Harness g("MapEasy", 1);
    // Past the fade-in, heading right along the middle row.
    g.run(1);
    g.scoreValue("MapEasy") = score;
    g.frame(key(Key::Right));
    g.run(2);
    // The tick's wait takes the new speed at its next start.
    for (int steps = 0; steps < 2;) {
        const Vec2i h = g.map().head();
        g.run(1);
        if (g.map().head() != h) ++steps;
    }
    ASSERT_NEAR(1 / g.map().pose().stepSeconds, rate, 1e-3) << "score " << score;
    std::vector<Seen> seen;
    const std::string what = std::to_string(static_cast<int>(rate)) + " steps a second, " +
                             (turn == Key::Up ? "up" : "down") + (by == By::Key ? " key" : " arrow") +
                             " pressed on frame " + std::to_string(pressFrame);
    // A straight tick, up to and with its step, then the frames before the press.
    for (Vec2i h = g.map().head(); g.map().head() == h;) {
        g.run(1);
        seen.push_back(look(g, static_cast<int>(seen.size()), seen));
    }
    const std::size_t straight = seen.size();
    for (int f = 1; f < pressFrame; ++f) {
        g.run(1);
        seen.push_back(look(g, static_cast<int>(seen.size()), seen));
    }
    const engine::FrameInput pressed =
        by == By::Key ? key(turn) : tapOn(g, turn == Key::Up ? "upButton" : "downButton");
    int turnedSteps = 0;
    for (int f = 0; turnedSteps < 2 && f < 40; ++f) {
        const Vec2i h = g.map().head();
        g.frame(f == 0 ? pressed : engine::FrameInput{});
        seen.push_back(look(g, static_cast<int>(seen.size()), seen));
        if (g.map().head() != h && g.map().currentDirection() != game::kRight) ++turnedSteps;
    }
    ASSERT_EQ(turnedSteps, 2) << what;
    EXPECT_EQ(g.scoreValue("MapEasy"), score) << what << ": a fruit was eaten and changed the speed";
    checkFrames(seen, g.map().board().gridBounds, Edges::Wrap, rate, what);
    // On the straight run before the press the head glides at the tick's pace.
    for (std::size_t f = 1; f < straight; ++f)
        EXPECT_NEAR(length(minus(seen[f].head, seen[f - 1].head)), rate / 60, 1.5f / seen[f].cellPx) << what;
}

TEST(Glide, TurnsAtEveryMomentOfAStepGlideWithoutASnap) {
    // At 10 steps a second a step is 6 frames; at 22 (two frames and three quarters) and at
    // Easy's top speed of 35, a step falls on another moment of the frame each time: pressing
    // on each of the frames of four steps tries each frame of a step at many moments of it,
    // as far as the board's middle row leaves room before the wrap.
    struct Rate {
        int score;
        float rate;
        int moments;
    };
    for (const auto& [score, rate, moments] : {Rate{50, 10.0f, 6}, Rate{210, 22.0f, 11}, Rate{399, 35.0f, 7}})
        for (By by : {By::Key, By::Tap})
            for (Key turn : {Key::Up, Key::Down})
                for (int pressFrame = 1; pressFrame <= moments; ++pressFrame)
                    lookAtATurn(score, rate, turn, pressFrame, by);
}

// Plays Hard at the rate that `score` gives: up the middle, `first` toward an edge, and, with
// the arrow button `last` named, a tap on it in the very frame of the step that would kill,
// then on into the edge that way leads to. Looks at every frame near the edge, into the game
// over.
void lookAtTheEdge(int score, float rate, Key first, const std::string& last) {
    Harness g("MapHard", 1);
    g.run(1);
    g.scoreValue("MapHard") = score;
    g.run(19);
    if (first != Key::Up) g.frame(key(first));
    const Vec2i gb = g.map().board().gridBounds;
    const std::string what = std::to_string(static_cast<int>(rate)) + " steps a second, toward the " +
                             (first == Key::Up     ? "top"
                              : first == Key::Left ? "left"
                                                   : "right") +
                             (last.empty() ? "" : ", a last-moment turn");
    auto nextKills = [&] {
        const Vec2i n = g.map().head() + g.map().currentDirection();
        return deadly(Edges::Hard, n, gb) || n.y >= gb.y;
    };
    // Until two cells before the edge, unseen.
    for (int f = 0; f < 600 && !g.map().gameIsOver(); ++f) {
        const Vec2i d = g.map().currentDirection(), n = g.map().head() + d + d;
        if (deadly(Edges::Hard, n, gb) || n.y >= gb.y) break;
        g.run(1);
    }
    std::vector<Seen> seen;
    bool turned = last.empty();
    int overFor = 0;
    for (int f = 0; f < 600 && overFor < 40; ++f) {
        // The frame of the killing step: the rules' own tick says when it comes.
        const bool lastMoment = !turned && nextKills() && g.map().pose().progress + rate / 60 > 1 - 1e-4;
        g.frame(lastMoment ? testing_support::press(last) : engine::FrameInput{});
        turned = turned || lastMoment;
        seen.push_back(look(g, f, seen));
        if (seen.back().over) ++overFor;
    }
    ASSERT_TRUE(g.map().gameIsOver()) << what;
    ASSERT_TRUE(turned) << what;
    checkFrames(seen, gb, Edges::Hard, rate, what);
    // Settled after the shake, the head is where the rules say the snake died: on the deadly
    // cell it entered, or pressed against the top edge it tried to leave by.
    const Vec2i h = g.map().head();
    const Vec2f end = seen.back().head;
    const float pixel = 1.5f / seen.back().cellPx;
    EXPECT_LE(std::abs(end.x - h.x), 0.5f + pixel) << what;
    EXPECT_LE(std::abs(end.y - h.y), 0.5f + pixel) << what;
    if (h.y == gb.y - 1 && g.map().currentDirection() == game::kUp) {
        EXPECT_NEAR(end.y, h.y + 0.5f, pixel) << what << ": pressed against the top edge";
    } else {
        EXPECT_TRUE(deadly(Edges::Hard, h, gb)) << what;
    }
}

TEST(Glide, FramesSlowerThanTheStepsKeepThePaceAndTheWay) {
    // Four frames a second at ten steps a second: two or three steps in every frame, and a
    // turn among them, away from the wrapping edges. The slow frames start `lead` sixtieths of
    // a second into a step, so that the turn falls on every moment of one. The head keeps to
    // the snake's cells, its way, and a straight frame's glide.
    for (int lead = 0; lead < 6; ++lead)
        for (By by : {By::Key, By::Tap}) {
            Harness g("MapEasy", 1);
            g.run(1);
            g.scoreValue("MapEasy") = 50;
            g.run(12);
            g.frame(key(Key::Right));
            g.run(1);
            for (Vec2i h = g.map().head(); g.map().head() == h;) g.run(1);
            g.run(lead);
            std::vector<Seen> seen;
            const std::string what = "four frames a second, " + std::to_string(lead) + "/60 s into a step" +
                                     (by == By::Key ? ", key" : ", arrow");
            for (int f = 0; f < 5; ++f) {
                engine::FrameInput in;
                if (f == 1) in = by == By::Key ? key(Key::Down) : tapOn(g, "downButton");
                g.e->frame(0.25, in);
                seen.push_back(look(g, f, seen, 4));
            }
            EXPECT_EQ(g.map().currentDirection(), game::kDown) << what << ": the turn was not taken";
            // A straight frame's glide at 0.25 s a frame, given as the rate that glides as far
            // at 60 frames a second.
            checkFrames(seen, g.map().board().gridBounds, Edges::Wrap, 10 * 0.25f * 60, what);
        }
}

TEST(Glide, NearMissesAndDeathsAtHardsEdgesStayInSight) {
    // Hard's first speed and its top speed; straight over the top, a last-moment turn beside
    // the top edge and beside the left column, then on into the edge.
    for (const auto& [score, rate] : {std::pair{70, 10.0f}, std::pair{340, 22.0f}}) {
        lookAtTheEdge(score, rate, Key::Up, "");
        lookAtTheEdge(score, rate, Key::Up, "leftButton");
        lookAtTheEdge(score, rate, Key::Left, "upButton");
    }
}

}  // namespace
