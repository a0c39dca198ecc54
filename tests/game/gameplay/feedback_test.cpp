// What a player reads at once: the points of an eaten fruit rising from its cell, the rainbow
// fruit's bigger pop and its warning before it goes, a death flash slow enough to be safe and
// a death mark that stands out on the red edge it hit. Played with keys, as a player steers.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/frame_cache.h"
#include "game/gameplay/rainbow_fruit.h"
#include "game/gameplay/snake_view.h"
#include "support/harness.h"
#include "support/recording_drawer.h"
#include "support/screenshot.h"

namespace {

using engine::Key;
using engine::Vec2f;
using engine::Vec2i;
using testing_support::Harness;
using testing_support::key;
using testing_support::RecordingDrawer;

RecordingDrawer drawn(const Harness& g) {
    RecordingDrawer d;
    g.e->draw(d);
    return d;
}

Vec2f canvasOf(const Harness& g, Vec2i cell) {
    const Vec2f w = g.map().board().worldPoint(cell);
    return g.e->scene().camera.toCanvas({w.x, w.y, 0});
}

float cellPx(const Harness& g) { return canvasOf(g, {1, 0}).x - canvasOf(g, {0, 0}).x; }

// One frame of steering toward `target` as a player would with the arrow keys: along one
// axis until level with it, then along the other, never asking for a reversal.
engine::FrameInput steerToward(const Harness& g, Vec2i target) {
    const Vec2i h = g.map().head(), d = g.map().currentDirection();
    const int dx = target.x - h.x, dy = target.y - h.y;
    if (dx != 0 && d.x == 0) return key(dx > 0 ? Key::Right : Key::Left);
    if (dx == 0 && dy != 0 && d.y == 0) return key(dy > 0 ? Key::Up : Key::Down);
    // Heading away from it along the right axis: turn off first.
    if (dx != 0 && d.x == -(dx > 0 ? 1 : -1)) return key(Key::Up);
    if (dx == 0 && dy != 0 && d.y == -(dy > 0 ? 1 : -1)) return key(Key::Right);
    return {};
}

// Steers to `target` until the score changes; returns the frames it took, or -1.
int eat(Harness& g, Vec2i target) {
    const int before = g.scoreValue("MapEasy");
    bool pressed = false;
    for (int f = 0; f < 600; ++f) {
        // A key is pressed and let go: the next press waits a frame.
        const engine::FrameInput in = pressed ? engine::FrameInput{} : steerToward(g, target);
        pressed = in.down(Key::Up) || in.down(Key::Down) || in.down(Key::Left) || in.down(Key::Right);
        g.frame(in);
        if (g.scoreValue("MapEasy") != before) return f;
    }
    return -1;
}

// The "+N" texts of a frame and where they were drawn: each is drawn over its own shadow,
// so the one drawn last counts.
std::vector<std::pair<std::string, Vec2f>> points(const RecordingDrawer& d) {
    std::vector<std::pair<std::string, Vec2f>> out;
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
        if (d.texts[i].size() < 2 || d.texts[i][0] != '+') continue;
        if (!out.empty() && out.back().first == d.texts[i]) out.pop_back();
        out.push_back({d.texts[i], d.textAt[i]});
    }
    return out;
}

// How far from `centre` the sparks around it reach, within `within` pixels: small, fading
// discs, unlike anything else on the board.
float reach(const RecordingDrawer& d, Vec2f centre, float within, float cell) {
    float far = 0;
    for (const auto& s : d.shapes) {
        if (s.bounds.w != s.bounds.h || s.bounds.w > 0.45f * cell || s.color.a >= 0.999f) continue;
        const float x = s.bounds.x + s.bounds.w / 2, y = s.bounds.y + s.bounds.h / 2;
        const float r = std::hypot(x - centre.x, y - centre.y);
        if (r < within) far = std::max(far, r);
    }
    return far;
}

struct Eaten {
    std::string text;
    bool rainbowSound = false, fruitSound = false;
    float popReach = 0;  // in cells
};

Eaten eatAndWatch(Harness& g, Vec2i target) {
    Eaten r;
    const int before = g.scoreValue("MapEasy");
    EXPECT_GE(eat(g, target), 0) << "never reached the fruit";
    const int worth = g.scoreValue("MapEasy") - before;
    const auto audio = g.trace()["audio"];
    r.rainbowSound = testing_support::has(audio, "CollectSound:rainbow");
    r.fruitSound = testing_support::has(audio, "CollectSound:fruit");
    const Vec2f cell = canvasOf(g, target);
    // In the frame of the step that ate it, its points show just above its cell.
    auto shown = points(drawn(g));
    EXPECT_EQ(shown.size(), 1u);
    if (shown.empty()) return r;
    r.text = shown[0].first;
    std::string want(1, '+');
    want += std::to_string(worth);
    EXPECT_EQ(r.text, want);
    EXPECT_NEAR(shown[0].second.x, cell.x, 1);
    EXPECT_LT(std::abs(shown[0].second.y - cell.y), 1.2f * cellPx(g));
    // They rise every frame, and are gone once their time is up.
    float y = shown[0].second.y;
    const int frames = static_cast<int>(game::SnakeView::kPointsSeconds * 60);
    for (int f = 1; f < frames + 5; ++f) {
        g.run(1);
        const auto d = drawn(g);
        r.popReach = std::max(r.popReach, reach(d, cell, 3 * cellPx(g), cellPx(g)) / cellPx(g));
        shown = points(d);
        if (f < frames - 1) {
            EXPECT_EQ(shown.size(), 1u) << "frame " << f;
            if (shown.empty()) break;
            EXPECT_LT(shown[0].second.y, y) << "frame " << f << ": the points rise";
            y = shown[0].second.y;
        }
    }
    EXPECT_TRUE(shown.empty()) << "the points outstay their time";
    return r;
}

TEST(Feedback, AnEatenFruitShowsItsPointsRisingAndTheRainbowFruitPopsBiggerWithItsOwnSound) {
    Harness g("MapEasy", 3);
    g.run(20);
    // The rainbow fruit on the board from the start, then a plain fruit.
    const Eaten rainbow = eatAndWatch(g, g.map().rainbowCell());
    const Eaten fruit = eatAndWatch(g, g.map().fruitCells()[0]);
    EXPECT_TRUE(rainbow.rainbowSound);
    EXPECT_FALSE(rainbow.fruitSound);
    EXPECT_TRUE(fruit.fruitSound);
    EXPECT_FALSE(fruit.rainbowSound);
    ASSERT_GT(fruit.popReach, 0.5f);
    EXPECT_GT(rainbow.popReach, 1.5f * fruit.popReach);
}

TEST(Feedback, TheRainbowFruitWarnsWithAClosingRingOverItsLastSecond) {
    Harness g("MapEasy", 3);
    g.run(1);
    auto* fruit = g.map().rainbow();
    ASSERT_NE(fruit, nullptr);
    // Ring radii, in cells, frame by frame, while the fruit shows.
    std::vector<float> rings;
    for (int f = 0; f < 8 * 60 && fruit->visual->enabled; ++f) {
        g.run(1);
        if (!fruit->visual->enabled) break;
        const engine::Rect r = g.e->canvasRect(*fruit);
        const Vec2f c{r.x + r.w / 2, r.y + r.h / 2};
        // What the fruit's own object draws, its picture and its ring.
        engine::DrawList d;
        g.e->draw(d, &d);
        float ring = 0;
        const engine::Rect canvas{0, 0, 720, 1280};
        for (const auto& run : d.runs()) {
            if (run.owner != fruit) continue;
            for (std::size_t i = run.begin; i < run.end; ++i) {
                const engine::Rect b = d.bounds(i, 0, canvas);
                const float dist = std::hypot(b.x + b.w / 2 - c.x, b.y + b.h / 2 - c.y);
                if (dist > 0.4f * r.w) ring = std::max(ring, dist / r.w);
            }
        }
        rings.push_back(ring);
    }
    ASSERT_FALSE(fruit->visual->enabled) << "the rainbow fruit never went";
    ASSERT_GT(rings.size(), 90u);
    const std::size_t last = rings.size(), warned = last - 60;
    for (std::size_t f = 0; f + 2 < warned; ++f) EXPECT_EQ(rings[f], 0) << "a ring " << last - f << " frames early";
    for (std::size_t f = warned + 1; f < last; ++f) {
        EXPECT_GT(rings[f], 0.4f) << "no ring " << last - f << " frames before it goes";
        EXPECT_LE(rings[f], rings[f - 1] + 1e-3f) << "the ring grows";
    }
    EXPECT_GT(rings[warned + 1], 0.85f);
    EXPECT_LT(rings[last - 1], 0.65f);
}

// Relative luminance of an sRGB colour, and the contrast ratio of two, as WCAG defines them.
double luminance(testing_support::Rgb c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(testing_support::Rgb a, testing_support::Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Feedback, TheDeathFlashesUnderThreeTimesASecondAndItsMarkStandsOutOnTheRedEdge) {
    Harness g("MapHard", 1);
    g.run(2);
    g.frame(key(Key::Left));
    for (int f = 0; f < 600 && !g.map().gameIsOver(); ++f) g.run(1);
    ASSERT_TRUE(g.map().gameIsOver());
    const Vec2i head = g.map().head();
    ASSERT_EQ(head.x, 0) << "died on the left column";
    // Brightness of the band two cells behind the head, frame by frame for a second.
    const Vec2i body{head.x + 2, head.y};
    int onsets = 0;
    bool bright = true;  // the first flash starts at the death
    std::optional<testing_support::Screenshot> settled;
    for (int f = 0; f < 58; ++f) {
        g.run(1);
        testing_support::Screenshot shot(g);
        const Vec2f at = canvasOf(g, body);
        const double l = luminance(shot.at(static_cast<int>(at.x), static_cast<int>(at.y)));
        const bool now = l > 0.5;
        if (now && !bright) ++onsets;
        bright = now;
        // Once the shake is over and before the card comes up.
        if (f == 40) settled.emplace(std::move(shot));
    }
    // With the flash at the death itself, fewer than three in the second.
    EXPECT_LE(onsets + 1, 2);
    EXPECT_GE(onsets + 1, 2) << "the snake did not flash";
    // The mark around the head against the deadly column's red a few cells away; the body
    // lies to the right of the head.
    ASSERT_TRUE(settled.has_value());
    const Vec2f c = canvasOf(g, head), red = canvasOf(g, {0, head.y - 4});
    const float r = cellPx(g);
    const testing_support::Rgb edge = settled->at(static_cast<int>(red.x), static_cast<int>(red.y));
    ASSERT_GT(edge.r, 2 * edge.g) << "not the red edge";
    for (const Vec2f off : {Vec2f{0, -0.62f}, Vec2f{0, 0.62f}, Vec2f{-0.62f, 0}}) {
        const testing_support::Rgb mark =
            settled->at(static_cast<int>(c.x + off.x * r), static_cast<int>(c.y + off.y * r));
        EXPECT_GE(contrast(mark, edge), 3.0) << "the mark at " << off.x << "," << off.y;
    }
}

}  // namespace
