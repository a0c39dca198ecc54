// Racing the map's best run as a player meets it: a game played to its card becomes the map's
// best, and PLAY AGAIN races it. The ghost goes where the best run was at the same game time,
// the pace marker beside the score says how far ahead or behind the player is, a game with the
// ghost plays exactly as one without, and nothing of it shows while a replay plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "game/menus/contrast_text.h"
#include "game/menus/switches.h"
#include "game/replay/race_view.h"
#include "support/bot.h"
#include "support/harness.h"
#include "support/recording_drawer.h"

namespace {

using nlohmann::json;
using namespace testing_support;

// One frame of a game, from its map's start on.
struct Seen {
    json map;   // the trace's map
    json race;  // the trace's race; null when nothing is raced
    json said;  // what a screen reader heard
    bool paceShown = false;
    engine::Color paceColour;
};

// Plays the map with the bot until its game-over card is up, noting every frame from the map's
// start on. Called on the card of an earlier game after PLAY AGAIN, it waits for the new one.
std::vector<Seen> playToTheCard(Harness& h, Bot bot) {
    auto* earlier = h.e->findObjectOfType<game::MapController>();
    if (earlier && earlier->board().gridBounds.x <= 0) earlier = nullptr;  // not started: this is the first
    std::vector<Seen> seen;
    for (int f = 0; f < 200000 && (seen.empty() || !h.shown("gameOverScene")); ++f) {
        auto* m = h.e->findObjectOfType<game::MapController>();
        const bool current = m && m != earlier;
        h.frame(current && !m->gameIsOver() ? bot.next(*m) : engine::FrameInput{});
        if (!current || m->board().gridBounds.x <= 0) continue;
        const json t = h.trace();
        const auto* pace = h.e->findByName("paceLabel");
        seen.push_back({t["map"], t.contains("race") ? t["race"] : json(), t.value("announce", json::array()),
                        h.shown("paceLabel"), pace->visual->textColor});
    }
    EXPECT_TRUE(h.shown("gameOverScene"));
    return seen;
}

struct TwoGames {
    std::vector<Seen> best, raced;
};

// The map's first game, played to its card, is its best run; PLAY AGAIN races it.
TwoGames playTwice(Harness& h, long bestSteps, long racedSteps) {
    TwoGames g;
    g.best = playToTheCard(h, Bot(INT_MAX, bestSteps));
    h.frame(press("restartButton"));
    g.raced = playToTheCard(h, Bot(INT_MAX, racedSteps));
    return g;
}

TEST(Race, TheGhostGoesWhereTheBestRunWasAtTheSameGameTimeAndThePaceCountsTheDifference) {
    Harness h("MapHard", 21);
    // The raced game outlasts the best one, so the ghost is seen to the end of its run.
    const auto g = playTwice(h, 250, 700);
    ASSERT_GT(g.best.back().map["score"].get<int>(), 20);
    ASSERT_GT(g.raced.size(), g.best.size());
    for (const auto& s : g.best) ASSERT_TRUE(s.race.is_null()) << "the map's first game has no best to race";
    bool ahead = false, behind = false, gone = false;
    for (std::size_t i = 0; i < g.raced.size(); ++i) {
        SCOPED_TRACE(i);
        const Seen& now = g.raced[i];
        ASSERT_TRUE(now.race.is_object()) << "a map with a best run races it from its first frame";
        EXPECT_TRUE(now.paceShown);
        // Frame i of both games is the same game time from their starts: neither paused. The
        // pace beside the score is of the score shown, which the frame before's steps left.
        const Seen& then = g.best[std::min(i, g.best.size() - 1)];
        const int pace = i == 0 ? 0
                                : g.raced[i - 1].map["score"].get<int>() -
                                      g.best[std::min(i - 1, g.best.size() - 1)].map["score"].get<int>();
        EXPECT_EQ(now.race["pace"], pace);
        EXPECT_EQ(now.race["paceText"], game::paceText(pace));
        ahead |= pace > 0;
        behind |= pace < 0;
        if (now.map["flow"] != "playing") break;
        if (then.map["flow"] == "playing") {
            ASSERT_TRUE(now.race["ghost"].is_object());
            EXPECT_EQ(now.race["ghost"]["cells"], then.map["snake"]);
            EXPECT_EQ(now.race["ghostSteps"], then.map["steps"]);
        } else {
            // The best run's last step is behind it: the ghost has gone, the pace goes on.
            EXPECT_TRUE(now.race["ghost"].is_null());
            gone = true;
        }
    }
    EXPECT_TRUE(ahead && behind) << "the pace was seen on both sides";
    EXPECT_TRUE(gone);
}

TEST(Race, AGameWithTheGhostPlaysExactlyAsOneWithout) {
    // The same two games, the second raced in one engine and not in the other, whose player
    // had turned GHOST off: nothing of it is drawn or shown, and neither is the pace.
    auto off = std::make_unique<engine::MemoryStore>();
    game::setSwitch(*off, game::Switch::Ghost, false);
    Harness with("MapHard", 33);
    Harness without("MapHard", 33, {SNAKE_SOURCE_SCENES}, nullptr, std::move(off));
    const auto a = playTwice(with, 200, 500);
    const auto b = playTwice(without, 200, 500);
    ASSERT_EQ(a.raced.size(), b.raced.size());
    for (std::size_t i = 0; i < a.raced.size(); ++i) {
        ASSERT_EQ(a.raced[i].map, b.raced[i].map) << "frame " << i;
        EXPECT_TRUE(a.raced[i].race.is_object());
        EXPECT_TRUE(b.raced[i].race.is_null());
        EXPECT_FALSE(b.raced[i].paceShown);
    }
    EXPECT_EQ(game::gameState(*with.e).replay.lastCode, game::gameState(*without.e).replay.lastCode);
}

TEST(Race, ThePaceIsReadableOnTheScoreBarAndSaidWithTheScore) {
    Harness h("MapHard", 21);
    const auto g = playTwice(h, 250, 700);
    const auto* bar = h.e->findByName("topBar");
    ASSERT_TRUE(bar && bar->visual);
    int sides = 0;
    bool said = false;
    for (const auto& s : g.raced) {
        if (!s.paceShown) continue;
        // Ahead, behind or level, the marker reads as well as the score's own text does.
        EXPECT_GE(game::contrastRatio(s.paceColour, bar->visual->color), 4.5) << s.race["paceText"];
        const int pace = s.race["pace"];
        sides |= pace > 0 ? 1 : pace < 0 ? 2 : 4;
        for (const auto& line : s.said) {
            const std::string text = line;
            if (text.rfind("Score ", 0) != 0) continue;
            const std::string expected =
                pace == 0 ? ", level with your best"
                          : ", " + std::to_string(std::abs(pace)) + (pace > 0 ? " ahead of" : " behind") + " your best";
            EXPECT_NE(text.find(expected), std::string::npos) << text;
            said = true;
        }
    }
    EXPECT_EQ(sides, 7) << "ahead, behind and level were each seen";
    EXPECT_TRUE(said);
}

// Every fruit wears a light ring of this colour.
constexpr engine::Color kFruitRing{0.97f, 0.96f, 0.9f, 1};

// The drawn ghost: translucent pieces, none over another (one even tone), covering the cells the
// trace gives it on the board; on Easy it wraps over the edges as the snake does.
TEST(Race, TheGhostIsDrawnAsOneEvenBandOverItsCells) {
    for (const char* scene : {"MapEasy", "MapHard"}) {
        SCOPED_TRACE(scene);
        Harness h(scene, 44);
        playToTheCard(h, Bot(INT_MAX, 300));
        h.frame(press("restartButton"));
        auto* earlier = &h.map();
        Bot bot(INT_MAX, 800);
        int checked = 0;
        for (int f = 0; f < 20000; ++f) {
            auto* m = h.e->findObjectOfType<game::MapController>();
            if (m != earlier && m->gameIsOver()) break;
            h.frame(m != earlier && !m->gameIsOver() ? bot.next(*m) : engine::FrameInput{});
            const json t = h.trace();
            if (m == earlier || !t.contains("race") || !t["race"]["ghost"].is_object()) continue;
            RecordingDrawer d;
            h.e->draw(d);
            std::vector<engine::Rect> ghost;
            std::size_t lastGhost = 0, firstFruit = d.shapes.size();
            for (std::size_t k = 0; k < d.shapes.size(); ++k) {
                if (d.shapes[k].color == game::RaceView::kGhostColour) {
                    ghost.push_back(d.shapes[k].bounds);
                    lastGhost = k;
                }
                if (d.shapes[k].color == kFruitRing) firstFruit = std::min(firstFruit, k);
            }
            ASSERT_FALSE(ghost.empty());
            // Under the fruit, so a fruit it passes is seen as it is.
            ASSERT_LT(lastGhost, firstFruit);
            ASSERT_LT(firstFruit, d.shapes.size()) << "no fruit drawn";
            // What the board clips away is not seen: only the parts on it count.
            const auto* surface = h.e->findByName("boardSurface");
            const engine::Rect board = h.e->canvasRect(*surface);
            auto clipped = [&](engine::Rect r) {
                const float x0 = std::max(r.x, board.x), y0 = std::max(r.y, board.y);
                const float x1 = std::min(r.x + r.w, board.x + board.w), y1 = std::min(r.y + r.h, board.y + board.h);
                return engine::Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
            };
            for (std::size_t i = 0; i < ghost.size(); ++i)
                for (std::size_t j = i + 1; j < ghost.size(); ++j) {
                    const auto a = clipped(ghost[i]), b = clipped(ghost[j]);
                    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
                    const float ht = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
                    ASSERT_FALSE(w > 0.01f && ht > 0.01f) << "frame " << t["frame"] << ": pieces " << i << ", " << j;
                }
            // Every cell but the tail's (which glides out of its cell) is under the band.
            const auto& cells = t["race"]["ghost"]["cells"];
            const auto g = t["map"]["gridBounds"];
            const float cell = board.w / g[0].get<float>();
            for (std::size_t k = 1; k < cells.size(); ++k) {
                const float cx = board.x + (cells[k][0].get<float>() + 0.5f) * cell;
                const float cy = board.y + board.h - (cells[k][1].get<float>() + 0.5f) * cell;
                EXPECT_TRUE(std::any_of(
                    ghost.begin(), ghost.end(),
                    [&](engine::Rect r) { return cx >= r.x && cx <= r.x + r.w && cy >= r.y && cy <= r.y + r.h; }))
                    << "frame " << t["frame"] << ": cell " << cells[k];
            }
            ++checked;
        }
        EXPECT_GT(checked, 300);
    }
}

TEST(Race, NothingOfTheRaceShowsWhileAReplayPlays) {
    Harness h("MapHard", 21);
    playTwice(h, 250, 400);
    h.frame(press("watchButton"));
    h.run(61);
    ASSERT_TRUE(h.map().playingBack());
    for (int f = 0; f < 240 && !h.map().gameIsOver(); ++f) {
        h.run(1);
        EXPECT_FALSE(h.trace().contains("race"));
        EXPECT_FALSE(h.shown("paceLabel"));
        RecordingDrawer d;
        h.e->draw(d);
        EXPECT_TRUE(std::none_of(d.shapes.begin(), d.shapes.end(),
                                 [](const auto& s) { return s.color == game::RaceView::kGhostColour; }));
    }
}

}  // namespace
