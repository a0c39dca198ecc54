// The head's mark while play waits to go on: drawn around the head where the snake view draws
// it, over the countdown and before a first move, never during play.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/retained_drawing.h"
#include "game/gameplay/snake_view.h"
#include "support/harness.h"
#include "support/recording_drawer.h"

namespace {

using testing_support::Harness;
using testing_support::tap;

// Records only what one object draws.
struct OneOwnerDrawer : testing_support::RecordingDrawer, engine::DrawOwners {
    const void* want = nullptr;
    bool on = false;
    void beginOwner(const void* owner) override { on = owner == want; }
    void fillRect(engine::Rect r, engine::Color c) override {
        if (on) RecordingDrawer::fillRect(r, c);
    }
    void fillCircle(engine::Vec2f p, float r, engine::Color c) override {
        if (on) RecordingDrawer::fillCircle(p, r, c);
    }
    void fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color col) override {
        if (on) RecordingDrawer::fillTriangle(a, b, c, col);
    }
};

// The box around everything the marker draws in this frame, if it draws.
std::optional<engine::Rect> markBounds(const Harness& h) {
    OneOwnerDrawer d;
    d.want = h.e->findByName("headMarker");
    h.e->draw(d, &d);
    if (d.shapes.empty()) return std::nullopt;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& s : d.shapes) {
        x0 = std::min(x0, s.bounds.x);
        y0 = std::min(y0, s.bounds.y);
        x1 = std::max(x1, s.bounds.x + s.bounds.w);
        y1 = std::max(y1, s.bounds.y + s.bounds.h);
    }
    return engine::Rect{x0, y0, x1 - x0, y1 - y0};
}

// Where the snake view draws the head, in canvas pixels.
engine::Vec2f drawnHead(const Harness& h) {
    const auto at = h.e->findByName("snakeView")->getBehaviour<game::SnakeView>()->drawnHead();
    const auto& b = h.map().board();
    const auto o = b.worldPoint({0, 0});
    const float spacing = b.worldPoint({1, 0}).x - o.x;
    return h.e->scene().camera.toCanvas({o.x + at.x * spacing, o.y + at.y * spacing, 0});
}

// The mark rings the head: the head lies inside the box, a little off its middle at most (the
// chevron ahead makes the box longer on one side).
void expectAroundHead(const Harness& h, const std::string& what) {
    const auto box = markBounds(h);
    ASSERT_TRUE(box) << what << ": the head is marked";
    const auto head = drawnHead(h);
    EXPECT_TRUE(box->contains(head.x, head.y)) << what;
    EXPECT_NEAR(box->x + box->w / 2, head.x, box->w * 0.25f) << what;
}

TEST(HeadMarkerTest, TheHeadIsMarkedOverTheCountdownAndNeverInPlay) {
    Harness h("MapEasy");
    h.run(20);
    EXPECT_FALSE(markBounds(h)) << "in play";
    h.frame(tap(360, 58));  // pause
    EXPECT_FALSE(markBounds(h)) << "paused, under the menu";
    h.frame(tap(360, 610));  // resume: a second's fade, then three of countdown
    h.run(70);
    expectAroundHead(h, "counting down");
    h.run(120);
    expectAroundHead(h, "counting down, later");
    h.runSeconds(1.2);
    ASSERT_EQ(h.e->timeScale(), 1.0);
    EXPECT_FALSE(markBounds(h)) << "in play again";
}

TEST(HeadMarkerTest, AWaitingMapMarksTheHeadUntilTheFirstMoveAndReducedMotionStillsThePulse) {
    for (const int reduceMotion : {0, 1}) {
        auto store = std::make_unique<engine::MemoryStore>();
        store->set("startOnFirstMove", 1);
        store->set("reduceMotion", reduceMotion);
        Harness h("MapHard", 7, {SNAKE_SOURCE_SCENES}, nullptr, std::move(store));
        h.run(5);
        expectAroundHead(h, "waiting");
        // Half a pulse later the ring has swollen or shrunk, unless motion is reduced.
        const auto a = *markBounds(h);
        h.run(24);
        const auto b = *markBounds(h);
        if (reduceMotion) {
            EXPECT_EQ(a.w, b.w) << "a still ring";
        } else {
            EXPECT_GT(std::abs(a.w - b.w), 4.0f) << "a pulse";
        }
        h.frame(testing_support::key(engine::Key::Left));
        EXPECT_FALSE(markBounds(h)) << "moving";
    }
}

// The system's wish for less motion (what the platform reports) stills the ring as the switch
// does, until the player presses the switch; then the player's choice holds either way.
TEST(HeadMarkerTest, TheRingFollowsTheSystemsWishForLessMotionUntilTheSwitchIsSet) {
    struct Case {
        std::optional<int> stored;
        bool systemAsks;
        bool still;
    };
    const Case cases[] = {{std::nullopt, true, true}, {std::nullopt, false, false}, {0, true, false}, {1, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.stored ? std::to_string(*c.stored) : std::string("unset")) +
                     (c.systemAsks ? ", system asks" : ""));
        auto store = std::make_unique<engine::MemoryStore>();
        store->set("startOnFirstMove", 1);
        if (c.stored) store->set("reduceMotion", *c.stored);
        Harness h("MapHard", 7, {SNAKE_SOURCE_SCENES}, nullptr, std::move(store));
        h.e->setPrefersReducedMotion(c.systemAsks);
        h.run(5);
        expectAroundHead(h, "waiting");
        const auto a = *markBounds(h);
        h.run(24);
        const auto b = *markBounds(h);
        if (c.still) {
            EXPECT_EQ(a.w, b.w) << "a still ring";
        } else {
            EXPECT_GT(std::abs(a.w - b.w), 4.0f) << "a pulse";
        }
    }
}

// Taps the shown button of that name where the trace says it is, as a finger would.
void tapOn(Harness& h, const std::string& name) {
    const auto t = h.trace();
    for (const auto& b : t["buttons"])
        if (b["name"] == name) {
            const auto r = b["rect"].get<std::array<float, 4>>();
            h.frame(tap(r[0] + r[2] / 2, r[1] + r[3] / 2));
            return;
        }
    ADD_FAILURE() << name << " is not on screen";
}

TEST(HeadMarkerTest, TheCountdownsDigitStandsClearOfTheHeadsMarkWhereverTheHeadIs) {
    struct Place {
        const char* what;
        std::vector<engine::Key> keys;  // one every 12 frames, before the pause
        int frames;
    };
    const Place places[] = {
        {"just after the start, in the middle", {}, 12},
        {"low on the left", {engine::Key::Left, engine::Key::Down}, 40},
        {"high on the right", {engine::Key::Right, engine::Key::Up}, 30},
        {"low on the right", {engine::Key::Right, engine::Key::Down}, 50},
    };
    for (const char* scene : {"MapEasy", "MapHard", "PlayinScene"})
        for (const auto& [w, hgt] : {std::pair{390, 844}, std::pair{360, 640}, std::pair{844, 390}})
            for (const auto& place : places) {
                const std::string at =
                    std::string(scene) + " at " + std::to_string(w) + "x" + std::to_string(hgt) + ", " + place.what;
                Harness h(scene, 3);
                engine::FrameInput turn;
                turn.canvas = engine::canvasForScreen(w, hgt);
                h.frame(turn);
                h.run(30);
                // Turning the phone pauses a game in play; play on first.
                if (h.shown("pausedMenu")) {
                    tapOn(h, "resumeButton");
                    h.runSeconds(4.5);
                }
                for (const auto k : place.keys) {
                    h.frame(testing_support::key(k));
                    h.run(11);
                }
                h.run(place.frames);
                ASSERT_FALSE(h.map().gameIsOver()) << at;
                tapOn(h, "pauseButton");
                tapOn(h, "resumeButton");
                h.run(60);
                for (const char* digit : {"3", "2", "1"}) {
                    h.run(20);
                    const engine::GameObject* disc = nullptr;
                    h.e->forEachObject([&](engine::GameObject& o) {
                        if (o.name == "countDown" && !o.isTemplate && o.activeInHierarchy() && o.visual &&
                            o.visual->enabled)
                            disc = &o;
                    });
                    ASSERT_TRUE(disc) << at << ": no countdown";
                    EXPECT_EQ(disc->visual->text, digit) << at;
                    const auto box = markBounds(h);
                    ASSERT_TRUE(box) << at << ": the head is marked";
                    const engine::Rect r = h.e->canvasRect(*disc);
                    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, radius = r.w / 2;
                    const float dx = std::max({box->x - cx, 0.0f, cx - (box->x + box->w)});
                    const float dy = std::max({box->y - cy, 0.0f, cy - (box->y + box->h)});
                    EXPECT_GE(std::hypot(dx, dy), radius)
                        << at << ", " << digit << ": the digit's disc covers the mark";
                    h.run(40);
                }
            }
}

}  // namespace
