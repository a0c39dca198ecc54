// The relaxed rules as a player meets them: a switch on the settings screen, read when a map
// starts; fruit never on a deadly cell, the speed no faster than 14 steps a second, the board
// waiting for the first move, and bests of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/replay/best_run.h"
#include "game/replay/replay_code.h"
#include "game/replay/replay_rules.h"
#include "game/rules/rules.h"
#include "game/settings/switches.h"
#include "support/bot.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;

std::unique_ptr<engine::MemoryStore> relaxedStore(bool relaxed) {
    auto store = std::make_unique<engine::MemoryStore>();
    store->set("firstGameHint", 1);
    game::setSwitch(*store, game::Switch::Relaxed, relaxed);
    return store;
}

// Where a shown button stands on the canvas, from the trace, as a finger aims.
engine::FrameInput tapOn(const Harness& h, const std::string& name) {
    const auto t = h.trace();
    for (const auto& b : t["buttons"])
        if (b["name"] == name) {
            const auto r = b["rect"].get<std::array<float, 4>>();
            return testing_support::tap(r[0] + r[2] / 2, r[1] + r[3] / 2);
        }
    ADD_FAILURE() << name << " is not on screen";
    return {};
}

bool reach(Harness& h, const std::string& scene) {
    for (int i = 0; i < 600 && h.e->scene().name != scene; ++i) h.run(1);
    return h.e->scene().name == scene;
}

// The bot's keys, and the arrow of the snake's own heading while the board waits for a first
// move the bot would not make (it presses only to turn).
engine::FrameInput botKeys(Harness& h, testing_support::Bot& bot) {
    if (h.trace()["map"]["flow"] == "waitingForFirstMove") return testing_support::key(engine::Key::Up);
    return bot.next(h.map());
}

TEST(RelaxedTest, TheSwitchTappedOnTheSettingsScreenMakesTheNextGameRelaxedToItsCodeAndBest) {
    struct Case {
        bool tapSwitch;
        const char* bestKey;   // where the game's best goes
        const char* otherKey;  // never written
        const char* bestText;  // the card's best, before its number
    };
    const Case cases[] = {{true, "HighScoreHardRelaxed", "HighScoreHard", "RELAXED BEST "},
                          {false, "HighScoreHard", "HighScoreHardRelaxed", "BEST "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tapSwitch ? "switched on" : "left off");
        auto store = std::make_unique<engine::MemoryStore>();
        store->set("firstGameHint", 1);
        Harness h("SettingsScene", 3, {SNAKE_SOURCE_SCENES}, nullptr, std::move(store));
        h.run(2);
        EXPECT_EQ(h.trace()["switches"]["relaxed"], false) << "off by default";
        if (c.tapSwitch) h.frame(tapOn(h, "relaxedSwitch"));
        EXPECT_EQ(h.trace()["switches"]["relaxed"], c.tapSwitch);
        EXPECT_EQ(h.e->findByName("relaxedSwitchState")->visual->text, c.tapSwitch ? "ON" : "OFF");
        h.frame(tapOn(h, "saveMainButton"));
        ASSERT_TRUE(reach(h, "NewMainMenu"));
        h.run(2);
        h.frame(tapOn(h, "map2"));
        h.frame(tapOn(h, "playButton"));
        ASSERT_TRUE(reach(h, "MapHard"));
        h.run(2);
        // The relaxed board waits for a first move, however long; the classic one plays at once.
        EXPECT_EQ(h.trace()["map"]["flow"], c.tapSwitch ? "waitingForFirstMove" : "playing");
        if (c.tapSwitch) {
            h.runSeconds(2);
            EXPECT_EQ(h.trace()["map"]["flow"], "waitingForFirstMove");
        }

        testing_support::Bot bot(INT_MAX, 200);
        std::string code;
        for (long f = 0; f < 200000 && code.empty(); ++f) {
            h.frame(botKeys(h, bot));
            code = game::gameState(*h.e).replay.lastCode;
        }
        ASSERT_FALSE(code.empty()) << "the game ended";
        const auto decoded = game::replay::decode(code);
        ASSERT_TRUE(decoded.replay) << decoded.error;
        EXPECT_EQ(decoded.replay->relaxed, c.tapSwitch);
        // The code verifies by the rules it names, and by those alone.
        const auto checked = game::replay::check(*decoded.replay);
        EXPECT_TRUE(checked.refused.empty()) << checked.refused;
        EXPECT_EQ(checked.score, h.map().score());
        auto flipped = *decoded.replay;
        flipped.relaxed = !flipped.relaxed;
        EXPECT_FALSE(game::replay::check(flipped).refused.empty()) << "played by the other rules";

        const int score = h.map().score();
        ASSERT_GT(score, 10) << "a better game than the default best";
        EXPECT_EQ(h.e->store().get(c.bestKey), score);
        EXPECT_FALSE(h.e->store().get(c.otherKey).has_value());
        h.runSeconds(3);
        EXPECT_EQ(h.e->findByName("finalBest")->visual->text, c.bestText + std::to_string(score));
        // A relaxed run is never the map's best run: WATCH BEST shows a classic one only.
        EXPECT_EQ(h.e->store().getText(game::replay::bestRunKey("MapHard")).has_value(), !c.tapSwitch);
    }
}

TEST(RelaxedTest, FruitNeverLandsOnADeadlyCellOverManySeededGamesOnHardAndUltra) {
    struct Case {
        const char* scene;
        bool relaxed;
        bool expectDeadly;  // whether some game places fruit on a deadly cell
    };
    // The classic rules do place fruit there: the same count over the same seeds shows the check
    // sees what it looks for.
    const Case cases[] = {
        {"MapHard", true, false}, {"PlayinScene", true, false}, {"MapHard", false, true}, {"PlayinScene", false, true}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.scene) + (c.relaxed ? " relaxed" : " classic");
        int deadly = 0, placements = 0, eaten = 0, rainbowFrames = 0;
        for (std::uint64_t seed = 1; seed <= 24; ++seed) {
            Harness h(c.scene, seed, {SNAKE_SOURCE_SCENES}, nullptr, relaxedStore(c.relaxed));
            testing_support::Bot bot(INT_MAX, 400);
            std::string code;
            for (long f = 0; f < 200000 && code.empty(); ++f) {
                h.frame(botKeys(h, bot));
                const auto& g = h.map().rulesGame();
                for (const auto fruit : g.fruits()) {
                    ++placements;
                    deadly += game::rules::deadlyEdge(g.config(), g.bounds(), fruit);
                }
                if (g.rainbowActive()) {
                    // Placed by the draw, not where every game starts it.
                    rainbowFrames += g.rainbowCell() != g.config().rainbowIndex;
                    deadly += game::rules::deadlyEdge(g.config(), g.bounds(), g.rainbowCell());
                }
                code = game::gameState(*h.e).replay.lastCode;
            }
            ASSERT_FALSE(code.empty()) << what << " seed " << seed;
            EXPECT_EQ(h.map().relaxed(), c.relaxed) << what;
            eaten += h.map().rulesGame().eaten();
        }
        EXPECT_GT(eaten, 24) << what << ": the bot ate, so fruit was placed again and again";
        EXPECT_GT(placements, 0) << what;
        EXPECT_GT(rainbowFrames, 0) << what << ": the rainbow fruit was placed too";
        EXPECT_EQ(deadly > 0, c.expectDeadly) << what << ": " << deadly << " frames of fruit on a deadly cell";
    }
}

TEST(RelaxedTest, TheSpeedNeverPassesFourteenStepsASecondAtAnyScore) {
    struct Case {
        bool relaxed;
        int score;        // the score the game is given once it plays; the bot eats on from there
        double top;       // the fastest the steps may come, in steps a second
        bool reachesTop;  // whether the game gets there
    };
    // Hard's table: 7 a second below 20 points, 14 from 150, 22 from 340; past 350 it holds.
    const Case cases[] = {{true, 0, 14, false}, {true, 150, 14, true}, {true, 345, 14, true}, {false, 345, 22, true}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.relaxed ? "relaxed" : "classic") + " from " + std::to_string(c.score);
        Harness h("MapHard", 5, {SNAKE_SOURCE_SCENES}, nullptr, relaxedStore(c.relaxed));
        testing_support::Bot bot(INT_MAX, 100000);
        h.run(2);
        // The first move starts a relaxed board.
        h.frame(testing_support::key(engine::Key::Up));
        h.scoreValue("MapHard") = c.score;
        // The game time of every step; the rate over every run of 14 steps (a step comes on the
        // first frame at or after its time, so a single interval is a whole number of frames).
        constexpr std::size_t kWindow = 14;
        std::vector<double> at;
        long steps = h.map().stepsTaken();
        for (int f = 0; f < 60 * 30 && !h.map().gameIsOver(); ++f) {
            h.frame(bot.next(h.map()));
            if (h.map().stepsTaken() == steps) continue;
            steps = h.map().stepsTaken();
            at.push_back(h.e->clock.gameTime);
        }
        ASSERT_GT(at.size(), 3 * kWindow) << what;
        double fastest = 0;
        for (std::size_t k = kWindow + 2; k < at.size(); ++k)
            fastest = std::max(fastest, static_cast<double>(kWindow) / (at[k] - at[k - kWindow]));
        EXPECT_LE(fastest, c.top + 0.3) << what;
        if (c.reachesTop) {
            EXPECT_GE(fastest, c.top - 0.3) << what;
        }
    }
}

TEST(RelaxedTest, EveryMapWaitsForTheFirstMoveWhenRelaxedAndAKeyOrSwipeStartsIt) {
    struct Move {
        const char* what;
        engine::FrameInput input;
    };
    engine::FrameInput swipe;
    swipe.pointers.push_back({engine::PointerEvent::Type::Down, 1, 300, 500});
    const Move moves[] = {{"right arrow key", testing_support::key(engine::Key::Right)}, {"a swipe right", swipe}};
    for (const auto& s : testing_support::everyPlayScene())
        for (const auto& m : moves) {
            const std::string what = std::string(s.name) + (s.adFree() ? " ad-free" : "") + ", " + m.what;
            Harness h(s.name, 9, s.dirs, nullptr, relaxedStore(true));
            h.run(1);
            const auto first = h.trace();
            // Hard would be over within two seconds without a move; nothing moves for three.
            h.runSeconds(3);
            EXPECT_EQ(h.trace()["map"]["flow"], "waitingForFirstMove") << what;
            EXPECT_EQ(h.trace()["map"]["snake"], first["map"]["snake"]) << what;
            EXPECT_EQ(h.map().stepsTaken(), 0) << what;
            h.frame(m.input);
            if (m.input.pointers.size() == 1) {
                // The finger travels right and lifts.
                for (int i = 1; i <= 6; ++i) {
                    engine::FrameInput move;
                    move.pointers.push_back({i < 6 ? engine::PointerEvent::Type::Move : engine::PointerEvent::Type::Up,
                                             1, 300.0f + 20.0f * static_cast<float>(i), 500});
                    h.frame(move);
                }
            }
            EXPECT_EQ(h.trace()["map"]["flow"], "playing") << what;
            h.runSeconds(1);
            EXPECT_GT(h.map().stepsTaken(), 2) << what;
        }
}

}  // namespace
