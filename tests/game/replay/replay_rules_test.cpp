// Replays played by the rules library: the shipped configurations are the scenes', an honest
// game verifies at any frame rate and whatever the phase of its frames against its steps, and a
// code that claims what its moves cannot make is refused in one line.
#include <gtest/gtest.h>

#include <thread>

#include "app/verify.h"
#include "game/replay/race.h"
#include "game/replay/replay_rules.h"
#include "game/rules/classic.h"
#include "support/bot.h"
#include "support/harness.h"

namespace {

using namespace testing_support;
using game::replay::Replay;

const std::filesystem::path kScenes = SNAKE_SOURCE_SCENES;

TEST(ReplayRules, TheShippedConfigurationsAreTheScenesAndTheMapRows) {
    for (const auto& row : game::kMaps) {
        std::string why;
        const auto fromScenes = app::sceneConfig(row.className, kScenes, why);
        ASSERT_TRUE(fromScenes.has_value()) << row.className << ": " << why;
        const auto* shipped = game::rules::classicConfig(row.className);
        ASSERT_NE(shipped, nullptr) << row.className;
        EXPECT_EQ(*fromScenes, *shipped) << row.className;
    }
    std::string why;
    EXPECT_FALSE(app::sceneConfig("MapNone", kScenes, why).has_value());
    EXPECT_NE(why, "");
}

// The bot plays `scene` until the game is over or a minute of it has gone (then left, as a player
// who stops): the first frame `firstDt` long, which sets where every later frame falls against
// the steps, then frames of `dt`.
Replay playHonestly(const std::string& scene, double firstDt, double dt, std::uint64_t seed) {
    Harness h(scene, seed);
    Bot bot(INT_MAX, 400);
    h.e->frame(firstDt, {});
    while (!h.map().gameIsOver() && h.e->clock.gameTime < 60) h.e->frame(dt, bot.next(h.map()));
    return h.map().record();
}

TEST(ReplayRules, AnHonestGameVerifiesAtAnyFrameRateAndEveryPhaseOfItsFrames) {
    struct Case {
        const char* scene;
        double dt;
    };
    // Down to four frames a second, where Hard's faster steps come several to a frame.
    const Case cases[] = {{"MapEasy", 1.0 / 4}, {"MapHard", 1.0 / 30}, {"PlayinScene", 1.0 / 144}};
    for (const auto& c : cases) {
        std::size_t expiries = 0;
        constexpr int kPhases = 6;
        for (int phase = 0; phase < kPhases; ++phase) {
            const Replay r =
                playHonestly(c.scene, c.dt * phase / kPhases, c.dt, 40 + static_cast<std::uint64_t>(phase));
            expiries += r.expiries.size();
            const auto v = app::verifyReplay(r);
            EXPECT_EQ(v.error, "") << c.scene << " at " << 1 / c.dt << " fps, phase " << phase;
            EXPECT_EQ(v.steps, static_cast<long>(r.steps.size()));
        }
        EXPECT_GT(expiries, 0u) << c.scene << ": some rainbow fruit ran out in play";
    }
}

TEST(ReplayRules, ACodeThatClaimsWhatItsMovesCannotMakeIsRefusedInOneLine) {
    const Replay honest = playHonestly("MapHard", 1.0 / 60, 1.0 / 60, 3);
    ASSERT_TRUE(honest.over);
    ASSERT_FALSE(honest.expiries.empty());
    ASSERT_EQ(app::verifyReplay(honest).error, "");
    struct Case {
        const char* what;
        void (*forge)(Replay&);
        const char* reason;
    };
    const Case cases[] = {
        {"a rainbow fruit kept long past its wait", [](Replay& r) { r.expiries[0] += 60; }, "rainbow fruit"},
        {"a rainbow fruit that never goes", [](Replay& r) { r.expiries.clear(); }, ""},
        {"an expiry with no rainbow fruit", [](Replay& r) { r.expiries.insert(r.expiries.begin(), r.expiries[0]); },
         "no rainbow fruit on the board"},
        {"an expiry after the last step",
         [](Replay& r) { r.expiries.push_back(static_cast<std::uint32_t>(r.steps.size() + 5)); }, "play cannot make"},
        {"a score beyond the moves", [](Replay& r) { r.score += 1; }, "claims a score of"},
        {"a score below the moves", [](Replay& r) { r.score -= 1; }, "claims a score of"},
        {"the largest score", [](Replay& r) { r.score = INT32_MAX; }, "claims a score of 2147483647"},
        {"the game claimed left in play, its moves ending it", [](Replay& r) { r.over = false; }, "left in play"},
        {"the end claimed, the moves cut short",
         [](Replay& r) {
             r.steps.resize(r.steps.size() / 2);
             std::erase_if(r.expiries, [&](std::uint32_t e) { return e >= r.steps.size(); });
         },
         "end with the snake alive"},
        {"moves after the death", [](Replay& r) { r.steps.push_back(r.steps.back()); }, "after the game ended"},
    };
    for (const auto& c : cases) {
        Replay forged = honest;
        c.forge(forged);
        const auto v = app::verifyReplay(forged);
        EXPECT_NE(v.error, "") << c.what;
        EXPECT_NE(v.error.find(c.reason), std::string::npos) << c.what << ": " << v.error;
        EXPECT_EQ(v.error.find('\n'), std::string::npos) << c.what;
        // WATCH plays it, as a link opening on its map does, up to where it breaks, and stops
        // there with the reason where the replay's screen reads it.
        Harness h("MapHard", 3);
        auto& rs = game::gameState(*h.e).replay;
        rs.pending = game::replay::Playback{forged, false, true};
        h.e->loadFirstScene("MapHard");
        h.frame({});
        ASSERT_TRUE(h.map().playingBack()) << c.what;
        EXPECT_EQ(rs.refused, "") << c.what << ": said only once the run gets there";
        h.frame(press("replaySkipButton"));
        EXPECT_TRUE(rs.playbackEnded) << c.what;
        EXPECT_EQ(rs.refused, v.error) << c.what;
        EXPECT_LE(h.map().stepsTaken(), static_cast<long>(forged.steps.size())) << c.what;
    }
}

TEST(ReplayRules, ManyThreadsVerifyAtOnceAndAgreeWithOne) {
    std::vector<Replay> games;
    for (const char* scene : {"MapEasy", "MapHard", "PlayinScene"})
        for (std::uint64_t seed : {1, 2}) games.push_back(playHonestly(scene, 1.0 / 60, 1.0 / 60, seed));
    std::vector<std::uint32_t> alone;
    for (const auto& g : games) alone.push_back(app::verifyReplay(g).finalHash);
    constexpr int kThreads = 8;
    std::vector<std::vector<std::uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (const auto& g : games) seen[static_cast<std::size_t>(t)].push_back(app::verifyReplay(g).finalHash);
        });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), games.size() * 20);
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], alone[i % games.size()]);
    }
}

TEST(ReplayRules, TheRaceFollowsTheRunStepByStepInItsGameTime) {
    const Replay r = playHonestly("MapHard", 1.0 / 60, 1.0 / 60, 9);
    const auto race = game::replay::makeRace(r);
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(race->steps(), r.steps.size());
    const auto v = app::verifyReplay(r);
    EXPECT_EQ(race->scoreAfter(race->steps()), v.score);
    // The first wait is a tenth of a second; each step comes later than the one before.
    EXPECT_NEAR(race->step(0).at, 0.1, 1e-6);
    for (std::size_t i = 1; i < race->steps(); ++i) EXPECT_GT(race->step(i).at, race->step(i - 1).at);
    EXPECT_NEAR(race->step(race->steps() - 1).at, v.gameSeconds, 1e-9);
    // A run the rules refuse is no race.
    Replay forged = r;
    forged.score += 1;
    EXPECT_EQ(game::replay::makeRace(forged), nullptr);
}

TEST(ReplayRules, ARelaxedRunVerifiesAndPlaysBackByTheRelaxedRulesAlone) {
    // A relaxed game of Hard, steered by the rules' own cells: straight at the first fruit.
    game::rules::Config config = *game::rules::classicConfig("MapHard");
    config.relaxed = true;
    Replay r;
    r.map = "MapHard";
    r.seed = 77;
    r.relaxed = true;
    r.fingerprint = game::rules::fingerprint(config);
    game::rules::Game g(config, r.seed);
    for (int i = 0; i < 400 && !g.over(); ++i) {
        const auto h = g.head(), f = g.fruits()[0];
        g.steer(f.x > h.x   ? game::rules::Cell{1, 0}
                : f.x < h.x ? game::rules::Cell{-1, 0}
                : f.y > h.y ? game::rules::Cell{0, 1}
                            : game::rules::Cell{0, -1});
        r.steps.push_back(game::replay::toVec(g.direction()));
        g.step();
        // Its rainbow fruits go as soon as they come, as a player far away would let them.
        if (g.rainbowActive()) {
            g.expireRainbow();
            r.expiries.push_back(static_cast<std::uint32_t>(g.steps()));
        }
    }
    r.over = g.over();
    r.score = r.over ? g.score() : 0;
    ASSERT_GT(g.score(), 50);
    const auto v = app::verifyReplay(r);
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.finalHash, game::rules::stateHash(g));
    // The same moves by the classic rules are another game.
    Replay classic = r;
    classic.relaxed = false;
    EXPECT_NE(app::verifyReplay(classic).error, "");
    // WATCH plays it by the relaxed rules too, to the same end.
    Harness h("MapHard", 3);
    game::gameState(*h.e).replay.pending = game::replay::Playback{r, false, true};
    h.e->loadFirstScene("MapHard");
    h.frame({});
    ASSERT_TRUE(h.map().playingBack());
    h.frame(press("replaySkipButton"));
    EXPECT_EQ(game::gameState(*h.e).replay.refused, "");
    EXPECT_EQ(app::stateHash(h.map()), v.finalHash);
}

}  // namespace
