// Racing the map's best run as a player meets it: a game played to its card becomes the map's
// best, and PLAY AGAIN races it. The ghost goes where the best run was at the same game time,
// the pace marker beside the score says how far ahead or behind the player is, a game with the
// ghost plays exactly as one without, and nothing of it shows while a replay plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "game/menus/contrast_text.h"
#include "game/replay/best_run.h"
#include "game/replay/race_view.h"
#include "game/settings/switches.h"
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

// Where the ghost's translucent pieces land: how many times each canvas pixel's centre is
// covered by one, the drawer's clip applied, as a rasteriser that samples pixel centres would.
struct GhostCoverage : RecordingDrawer {
    int w = 0, h = 0;
    std::vector<std::uint8_t> hits;
    std::optional<engine::Rect> clip;
    explicit GhostCoverage(engine::Vec2i canvas) : w(canvas.x), h(canvas.y), hits(std::size_t(w) * h, 0) {}
    int at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : hits[std::size_t(y) * w + x]; }
    template <class Inside>
    void cover(engine::Rect box, Inside inside) {
        if (clip) {
            const float x0 = std::max(box.x, clip->x), y0 = std::max(box.y, clip->y);
            box = {x0, y0, std::min(box.x + box.w, clip->x + clip->w) - x0,
                   std::min(box.y + box.h, clip->y + clip->h) - y0};
        }
        for (int y = std::max(0, int(std::floor(box.y - 0.5f))); y < std::min(h, int(std::ceil(box.y + box.h))); ++y)
            for (int x = std::max(0, int(std::floor(box.x - 0.5f))); x < std::min(w, int(std::ceil(box.x + box.w)));
                 ++x) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                if (cx >= box.x && cx < box.x + box.w && cy >= box.y && cy < box.y + box.h && inside(cx, cy))
                    ++hits[std::size_t(y) * w + x];
            }
    }
    void setClip(const engine::Rect* r) override { clip = r ? std::optional(*r) : std::nullopt; }
    void fillRect(engine::Rect r, engine::Color c) override {
        RecordingDrawer::fillRect(r, c);
        if (c == game::RaceView::kGhostColour) cover(r, [](float, float) { return true; });
    }
    void fillCircle(engine::Vec2f p, float r, engine::Color c) override {
        RecordingDrawer::fillCircle(p, r, c);
        if (c == game::RaceView::kGhostColour)
            cover({p.x - r, p.y - r, 2 * r, 2 * r},
                  [&](float x, float y) { return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) <= r * r; });
    }
};

float distanceToSegment(engine::Vec2f p, engine::Vec2f a, engine::Vec2f b) {
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0;
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// The drawn ghost is one band as the snake's is: every pixel within its half-width of its centre
// line is covered once, none twice (one even tone, no seam of double tone or of none), and none
// further, so its ends and the outsides of its corners are round, not square; its centre line
// passes over the cells the trace gives it. On Easy it wraps over the edges as the snake does.
// Every frame of a stretch of the race is looked at, so each moment of a step is seen many times.
TEST(Race, TheGhostIsDrawnAsOneEvenRoundBandOverItsCells) {
    for (const char* scene : {"MapEasy", "MapHard"}) {
        SCOPED_TRACE(scene);
        Harness h(scene, 44);
        playToTheCard(h, Bot(INT_MAX, 300));
        h.frame(press("restartButton"));
        auto* earlier = &h.map();
        Bot bot(INT_MAX, 800);
        int checked = 0, corners = 0;
        for (int f = 0; f < 20000 && checked < 400; ++f) {
            auto* m = h.e->findObjectOfType<game::MapController>();
            if (m != earlier && m->gameIsOver()) break;
            h.frame(m != earlier && !m->gameIsOver() ? bot.next(*m) : engine::FrameInput{});
            const json t = h.trace();
            if (m == earlier || !t.contains("race") || !t["race"]["ghost"].is_object()) continue;
            GhostCoverage d(h.e->screenSize());
            h.e->draw(d);
            std::size_t lastGhost = 0, firstFruit = d.shapes.size();
            for (std::size_t k = 0; k < d.shapes.size(); ++k) {
                if (d.shapes[k].color == game::RaceView::kGhostColour) lastGhost = k;
                if (d.shapes[k].color == kFruitRing) firstFruit = std::min(firstFruit, k);
            }
            // Under the fruit, so a fruit it passes is seen as it is.
            ASSERT_LT(lastGhost, firstFruit);
            ASSERT_LT(firstFruit, d.shapes.size()) << "no fruit drawn";
            const engine::Rect board = h.e->canvasRect(*h.e->findByName("boardSurface"));
            const auto g = t["map"]["gridBounds"];
            const float cell = board.w / g[0].get<float>();
            const float r = cell * game::RaceView::kBandWidth / 2;
            auto toCanvas = [&](const json& p) {
                return engine::Vec2f{board.x + (p[0].get<float>() + 0.5f) * cell,
                                     board.y + board.h - (p[1].get<float>() + 0.5f) * cell};
            };
            std::vector<std::pair<engine::Vec2f, engine::Vec2f>> line;
            for (const auto& run : t["race"]["ghost"]["band"]) {
                ASSERT_FALSE(run.empty());
                line.push_back({toCanvas(run[0]), toCanvas(run[0])});
                for (std::size_t k = 1; k < run.size(); ++k) line.push_back({toCanvas(run[k - 1]), toCanvas(run[k])});
                corners += static_cast<int>(run.size()) - 2;
            }
            // Each pixel's distance to the line, worked out only near it; the rest is far.
            std::vector<float> far(std::size_t(d.w) * d.h, 1e9f);
            const int reach = int(std::ceil(r)) + 3;
            for (const auto& [a, b] : line)
                for (int y = std::max(0, int(std::min(a.y, b.y)) - reach);
                     y < std::min(d.h, int(std::max(a.y, b.y)) + reach); ++y)
                    for (int x = std::max(0, int(std::min(a.x, b.x)) - reach);
                         x < std::min(d.w, int(std::max(a.x, b.x)) + reach); ++x) {
                        float& best = far[std::size_t(y) * d.w + x];
                        best = std::min(best, distanceToSegment({float(x) + 0.5f, float(y) + 0.5f}, a, b));
                    }
            auto nearest = [&](engine::Vec2f p) {
                const int x = int(p.x), y = int(p.y);
                return x < 0 || y < 0 || x >= d.w || y >= d.h ? 1e9f : far[std::size_t(y) * d.w + x];
            };
            // Whole pixels: the drawing puts every edge on one, up to half a pixel from the line.
            const float slack = 1.5f;
            long covered = 0;
            for (int y = 0; y < d.h; ++y)
                for (int x = 0; x < d.w; ++x) {
                    const int n = d.at(x, y);
                    const engine::Vec2f p{float(x) + 0.5f, float(y) + 0.5f};
                    const bool onBoard = p.x > board.x + slack && p.x < board.x + board.w - slack &&
                                         p.y > board.y + slack && p.y < board.y + board.h - slack;
                    if (n == 0) {
                        if (onBoard && nearest(p) < r - slack)
                            FAIL() << "frame " << t["frame"] << ": pixel " << x << "," << y
                                   << " inside the band is bare: " << t["race"]["ghost"]["band"].dump();
                        continue;
                    }
                    ++covered;
                    if (n > 1)
                        FAIL() << "frame " << t["frame"] << ": pixel " << x << "," << y << " covered " << n << " times";
                    if (nearest(p) > r + slack)
                        FAIL() << "frame " << t["frame"] << ": pixel " << x << "," << y
                               << " lies outside the round band";
                }
            ASSERT_GT(covered, 0);
            // The line goes over every cell but the tail's (which glides out of its cell).
            const auto& cells = t["race"]["ghost"]["cells"];
            for (std::size_t k = 1; k < cells.size(); ++k)
                EXPECT_LT(nearest(toCanvas(cells[k])), 1.0f) << "frame " << t["frame"] << ": cell " << cells[k];
            ++checked;
        }
        EXPECT_EQ(checked, 400);
        EXPECT_GT(corners, 100) << "corners were seen";
    }
}

TEST(Race, ARelaxedGameRacesNoClassicBestRun) {
    Harness h("MapHard", 21);
    // The classic game becomes the map's best run; the second game, on the same map, would race it.
    playToTheCard(h, Bot(INT_MAX, 250));
    const auto toScene = [&h](const std::string& scene) {
        for (int i = 0; i < 600 && h.e->scene().name != scene; ++i) h.run(1);
        ASSERT_EQ(h.e->scene().name, scene);
    };
    h.frame(press("mainMenuButton"));
    toScene("NewMainMenu");
    h.run(2);
    h.frame(press("settings"));
    toScene("SettingsScene");
    h.run(2);
    h.frame(press("relaxedSwitch"));
    h.run(2);
    ASSERT_TRUE(game::switchOn(h.e->store(), game::Switch::Relaxed));
    h.frame(press("saveMainButton"));
    toScene("NewMainMenu");
    h.run(2);
    h.frame(press("map2"));
    h.run(2);
    h.frame(press("playButton"));
    toScene("MapHard");
    h.run(5);
    ASSERT_TRUE(h.map().relaxed());
    ASSERT_TRUE(game::replay::bestRun(h.e->store(), "MapHard").has_value()) << "the classic best run is kept";
    EXPECT_FALSE(h.map().bestRunAtStart().has_value()) << "it was played by other rules";
    // The relaxed board waits for the first move; the snake then plays for a while.
    h.frame(key(engine::Key::Up));
    for (int f = 0; f < 240 && !h.map().gameIsOver(); ++f) {
        h.run(1);
        EXPECT_FALSE(h.trace().contains("race"));
        EXPECT_FALSE(h.shown("paceLabel"));
    }
    EXPECT_GT(h.map().stepsTaken(), 5);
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
