// Retained drawing: a frame is drawn only when it differs from the last one, and what a
// keeping drawer shows from its static layer is the picture the engine would draw in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/frame_cache.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::kDt;

// Writes each call as a line of text, so pictures can be compared as strings.
class TextDrawer : public engine::Drawer {
public:
    std::ostringstream out;
    void clear(engine::Color c) override { out << "clear " << c.r << c.g << c.b << '\n'; }
    void fillRect(engine::Rect r, engine::Color c) override { line("rect", {r.x, r.y, r.w, r.h}, c); }
    void fillRoundRect(engine::Rect r, float radius, engine::Color c) override {
        line("round", {r.x, r.y, r.w, r.h, radius}, c);
    }
    void fillCircle(engine::Vec2f p, float radius, engine::Color c) override { line("circle", {p.x, p.y, radius}, c); }
    void fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f p, engine::Color c) override {
        line("triangle", {a.x, a.y, b.x, b.y, p.x, p.y}, c);
    }
    void drawText(std::string_view text, engine::Vec2f at, float size, engine::Color c, engine::Align, bool) override {
        out << "text " << text << ' ';
        line("", {at.x, at.y, size}, c);
    }
    void setClip(const engine::Rect* r) override {
        if (r)
            line("clip", {r->x, r->y, r->w, r->h}, {});
        else
            out << "clip none\n";
    }
    float textWidth(std::string_view text, float size, bool bold) override {
        return engine::estimateTextWidth(text, size, bold);
    }
    std::string take() { return std::exchange(out, {}).str(); }

private:
    void line(const char* what, std::initializer_list<float> v, engine::Color c) {
        out << what;
        for (float f : v) out << ' ' << f;
        out << " | " << c.r << ' ' << c.g << ' ' << c.b << ' ' << c.a << '\n';
    }
};

// Keeps its static layer as the text of the calls drawn into it, and shows it by writing
// that text out again: a keeping drawer whose every picture can be read.
class KeepingDrawer : public TextDrawer, public engine::LayerKeeper {
public:
    engine::LayerKeeper* layerKeeper() override { return this; }
    int layersDrawn = 0;
    int layersShown = 0;
    bool showLayer(std::uint64_t key) override {
        if (key != key_) return false;
        out << kept_;
        ++layersShown;
        return true;
    }
    void beginLayer() override { before_ = take(); }
    void endLayer(std::uint64_t key) override {
        kept_ = take();
        key_ = key;
        ++layersDrawn;
        out << before_ << kept_;
    }

private:
    std::string before_, kept_;
    std::uint64_t key_ = 0;
};

std::string fullPicture(const engine::Engine& e) {
    TextDrawer d;
    e.draw(d);
    return d.take();
}

TEST(FrameCacheTest, StillScreenIsDrawnOnceAndAgainOnlyWhenThePlayerChangesIt) {
    Harness g("SettingsScene");
    engine::FrameCache cache;
    TextDrawer d;
    g.runSeconds(0.3);  // past the scene's fade out of black
    EXPECT_TRUE(cache.draw(*g.e, d));
    int drawn = 0;
    for (int i = 0; i < 120; ++i) {
        g.run(1);
        drawn += cache.draw(*g.e, d);
    }
    EXPECT_EQ(drawn, 0) << "nothing on the settings screen moves by itself";
    g.frame(testing_support::press("music"));
    EXPECT_TRUE(cache.draw(*g.e, d)) << "the music switch changed its picture";
    EXPECT_FALSE(cache.draw(*g.e, d));
    cache.invalidate();
    EXPECT_TRUE(cache.draw(*g.e, d)) << "a lost window picture is drawn again";
}

TEST(FrameCacheTest, PictureThroughTheStaticLayerIsTheFullPictureEveryFrame) {
    // A game in play on the wrapping map: the snake moves, turns and eats; the board stays.
    Harness g("MapEasy");
    engine::FrameCache cache;
    KeepingDrawer d;
    int drawnFrames = 0;
    for (int i = 0; i < 400; ++i) {
        engine::FrameInput in;
        if (i % 100 == 50) in.press(i % 200 == 50 ? engine::Key::Left : engine::Key::Down);
        g.frame(in);
        if (!cache.draw(*g.e, d)) continue;
        ++drawnFrames;
        ASSERT_EQ(d.take(), fullPicture(*g.e)) << "frame " << i;
    }
    EXPECT_GT(d.layersShown, 5 * d.layersDrawn) << "the layer is reused, not redrawn";
    EXPECT_GT(drawnFrames, 300) << "the gliding snake moves between its steps";
    // Paused, the glide stands still with game time, and so does the picture.
    g.frame(testing_support::press("pauseButton"));
    g.run(2);
    cache.draw(*g.e, d);
    int drawnPaused = 0;
    for (int i = 0; i < 60; ++i) {
        g.run(1);
        drawnPaused += cache.draw(*g.e, d);
    }
    EXPECT_EQ(drawnPaused, 0);
}

// A drawer whose picture stays from frame to frame, as a window's surface or a page's canvas
// does, so that the cache redraws only the areas that changed.
class KeptDrawer : public engine::NullDrawer, public engine::LayerKeeper {
public:
    // What the drawer promises: see LayerKeeper.
    struct Promises {
        bool clipsCutCleanly = false;
        bool fillsEdgeByEdge = false;
    };
    explicit KeptDrawer(Promises promises) : promises_(promises) {}
    engine::LayerKeeper* layerKeeper() override { return this; }
    bool canKeepLayer() const override { return true; }
    bool clipsCutCleanly() const override { return promises_.clipsCutCleanly; }
    bool fillsEdgeByEdge() const override { return promises_.fillsEdgeByEdge; }
    bool keepsLayer(std::uint64_t key) const override { return key == key_; }
    void endLayer(std::uint64_t key) override { key_ = key; }

private:
    Promises promises_;
    std::uint64_t key_ = 0;
};

// The mean canvas area redrawn per frame while a snake that grows to `cells` cells winds up and
// down the Easy board, measured once it has its length.
double meanRedrawnArea(int cells, KeptDrawer::Promises promises) {
    testing_support::TempDir dir;
    testing_support::writeLongSnakeEasy(dir, cells);
    Harness g("MapEasy", 5, {dir.path});
    engine::FrameCache cache;
    KeptDrawer d(promises);
    double area = 0;
    int measured = 0;
    for (int f = 1; f <= 600; ++f) {
        g.frame(testing_support::windingKeys(f, 54));
        if (!cache.draw(*g.e, d) || f < 480) continue;
        for (const auto& r : cache.lastAreas()) area += r.w * r.h;
        ++measured;
        EXPECT_LE(cache.lastAreas().size(), engine::FrameCache::kMaxAreas);
    }
    EXPECT_TRUE(g.trace()["map"]["alive"]);
    EXPECT_GE(g.trace()["map"]["snake"].size(), static_cast<std::size_t>(cells));
    EXPECT_GT(measured, 100) << "the glide changes the picture every frame";
    return area / std::max(measured, 1);
}

TEST(FrameCacheTest, KeptFrameOfALongSnakeIsRedrawnAtItsEndsNotOverItsLength) {
    // Once the snake holds its length, what changes from frame to frame is its head and its tail
    // (and the fruit it eats), so a snake twelve times as long costs about the same area, for
    // every drawer that promises something: the window (both), the canvas (edges one by one).
    // With neither promise its band's straight runs are redrawn at length.
    double longArea[4] = {};
    const KeptDrawer::Promises promises[4] = {{false, false}, {true, false}, {true, true}, {false, true}};
    for (int i = 0; i < 4; ++i) {
        const double shortSnake = meanRedrawnArea(5, promises[i]), longSnake = meanRedrawnArea(60, promises[i]);
        EXPECT_GT(shortSnake, 0);
        if (i > 0) {
            EXPECT_LT(longSnake, 1.6 * shortSnake)
                << "drawer " << i << ": short " << shortSnake << ", long " << longSnake;
        }
        longArea[i] = longSnake;
    }
    // Where a clip may change a path's rim, an area takes in whole the corners and circles it
    // cuts, and then those beside them; where clips cut cleanly, it needs none of them.
    EXPECT_LT(longArea[1], 0.5 * longArea[0]);
    // Where each edge of a filled rectangle lands by itself, a band that grew at its head and
    // shrank at its tail changed only there, not along its straight runs.
    EXPECT_LT(longArea[2], 0.7 * longArea[1]);
    EXPECT_LT(longArea[3], 0.5 * longArea[0]);
}

TEST(FrameCacheTest, LoopMaySleepUntilTheScreenChangeIsDue) {
    Harness g("SettingsScene");
    g.run(5);
    EXPECT_TRUE(std::isinf(g.e->secondsUntilDue())) << "a still settings screen waits for the player";
    // SAVE shows a black panel and loads the menu a second of real time later.
    g.frame(testing_support::press("saveMainButton"));
    const double due = g.e->secondsUntilDue();
    EXPECT_GT(due, 0.9);
    EXPECT_LE(due, 1.0);
    g.runSeconds(due + kDt);
    EXPECT_EQ(g.trace()["scene"], "NewMainMenu");
}

}  // namespace
