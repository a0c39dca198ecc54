// Each map keeps its best recorded run in the settings file: a game that ends with more points
// than the stored run replaces it, and a stored run that cannot be raced is as good as none.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/store.h"
#include "game/replay/best_run.h"
#include "game/scoring/score_label.h"
#include "support/bot.h"
#include "support/harness.h"

namespace {

using namespace testing_support;
using game::replay::Replay;

struct Played {
    Replay run;
    std::string code;
    std::vector<std::string> log;  // the engine's lines while the map started
};

// Hard, played by the bot with arrow keys until its card is up.
Played playHard(std::unique_ptr<engine::MemoryStore> store, std::uint64_t seed = 31) {
    Harness h("MapHard", seed, {SNAKE_SOURCE_SCENES}, nullptr, std::move(store));
    Bot bot(INT_MAX, 300);
    Played p;
    auto keepLog = [&] {
        const auto frame = h.trace();
        for (const auto& l : frame["log"]) p.log.push_back(l);
    };
    keepLog();
    for (int f = 0; f < 100000 && !h.shown("gameOverScene"); ++f) {
        h.frame(bot.next(h.map()));
        if (f < 30) keepLog();
    }
    EXPECT_TRUE(h.shown("gameOverScene"));
    const auto& rs = game::gameState(*h.e).replay;
    if (rs.lastGame) p.run = *rs.lastGame;
    p.code = rs.lastCode;
    return p;
}

std::string codeOf(Replay r) { return game::replay::encode(r); }

TEST(BestRun, AnEndedGameReplacesTheStoredRunOnlyWhenItScoresMore) {
    const Played reference = playHard(nullptr);
    ASSERT_GT(reference.run.score, 2);
    ASSERT_FALSE(reference.code.empty());
    // Other honest games: a better and a worse one than the reference, and two of one score.
    const Played better = playHard(nullptr, 33), worse = playHard(nullptr, 32);
    const Played tie = playHard(nullptr, 56), tied = playHard(nullptr, 38);
    ASSERT_GT(better.run.score, reference.run.score);
    ASSERT_LT(worse.run.score, reference.run.score);
    ASSERT_EQ(tie.run.score, tied.run.score);
    ASSERT_NE(tie.code, tied.code);
    // The reference game claiming `points` more, or with another change.
    auto changed = [&](int points, auto change) {
        Replay r = reference.run;
        r.score += points;
        change(r);
        return nlohmann::json(codeOf(r));
    };
    auto same = [](Replay&) {};
    std::string damaged = reference.code;
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        nlohmann::json stored;  // under "bestRun.MapHard"; null: nothing stored
        bool replaced;
        const char* logged;              // what the one line about the stored run says, or null for none
        const Played* played = nullptr;  // the game then played; none: the reference
    };
    const Case cases[] = {
        {"no best yet", nullptr, true, nullptr},
        {"a better run", better.code, false, nullptr},
        {"a worse run", worse.code, true, nullptr},
        {"a tie keeps the run that got there first", tied.code, false, nullptr, &tie},
        // A stored run counts for what its moves reach: a claim beyond it blocks no later best.
        {"a run claiming more than it reached", changed(5, same), true, "claims a score of"},
        {"a run claiming the largest score", changed(0, [](Replay& r) { r.score = INT32_MAX; }), true,
         "claims a score of 2147483647"},
        {"a damaged code", damaged, true, "checksum"},
        {"another rules version", changed(5, [](Replay& r) { r.rules += 1; }), true, "rules version"},
        {"another map's run", changed(5, [](Replay& r) { r.map = "MapEasy"; }), true, "MapEasy"},
        // The board as the code names it: by the whole configuration's fingerprint, or the older
        // codes' fingerprint of the scene's values.
        {"another board",
         changed(5,
                 [](Replay& r) {
                     if (r.fingerprint != 0)
                         r.fingerprint ^= 1;
                     else
                         r.board ^= 1;
                 }),
         true, "another board"},
        {"a run that never ended", changed(5, [](Replay& r) { r.over = false; }), true, "never ended"},
        {"a run of the relaxed rules", changed(0, [](Replay& r) { r.relaxed = true; }), true, "relaxed rules"},
        {"an oversize value", std::string(game::replay::kMaxCodeChars + 1, 'A'), true, "characters"},
        {"a number", 12345, true, "not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir.path / "settings.json";
        nlohmann::json doc = {{"HighScoreHard", 1000}, {"isMuted", 1}};
        if (!c.stored.is_null()) doc["bestRun.MapHard"] = c.stored;
        std::ofstream(file) << doc.dump();
        std::vector<std::string> lines;
        auto log = [&](const std::string& l) { lines.push_back(l); };
        const Played& ref = c.played ? *c.played : reference;
        const std::uint64_t seed = c.played == &tie ? 56 : 31;
        Played p = playHard(
            std::make_unique<engine::JsonFileStore>(file, log, game::acceptStoredValue, game::replay::storedTextRule()),
            seed);
        // The same seed and keys play the same game whatever is stored.
        EXPECT_EQ(p.code, ref.code);
        for (const auto& l : p.log) lines.push_back(l);
        const auto about = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("bestRun.MapHard") != std::string::npos || l.find("best run") != std::string::npos;
        });
        EXPECT_EQ(about, c.logged ? 1 : 0) << testing::PrintToString(lines);
        if (c.logged && about == 1) {
            const auto line = *std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("bestRun.MapHard") != std::string::npos || l.find("best run") != std::string::npos;
            });
            EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        }
        // What the next start of the game reads back from the file.
        engine::JsonFileStore again(file, nullptr, game::acceptStoredValue, game::replay::storedTextRule());
        const auto kept = again.getText("bestRun.MapHard");
        if (c.replaced) {
            EXPECT_EQ(kept, ref.code);
            const auto best = game::replay::bestRun(again, "MapHard");
            ASSERT_TRUE(best.has_value());
            EXPECT_EQ(*best, ref.run);
        } else {
            EXPECT_EQ(kept, c.stored.get<std::string>());
        }
        // The high score is the highest score, whatever run is kept.
        EXPECT_EQ(again.get("HighScoreHard", 0), 1000);
        EXPECT_EQ(again.get("isMuted", 0), 1);
        EXPECT_FALSE(game::replay::bestRun(again, "MapEasy").has_value()) << "each map keeps its own";
    }
}

}  // namespace

namespace {

TEST(BestRun, AGameLeftBeforeItsEndIsNoRun) {
    Harness h("MapHard", 31);
    Bot bot(INT_MAX, 300);
    for (int f = 0; f < 200; ++f) h.frame(bot.next(h.map()));
    ASSERT_FALSE(h.map().gameIsOver());
    ASSERT_GT(h.map().score(), 0);
    h.frame(press("pauseButton"));
    h.run(2);
    ASSERT_TRUE(h.shown("pausedMenu"));
    h.frame(press("pausedMenuButton"));
    h.run(120);
    EXPECT_EQ(h.e->scene().name, "NewMainMenu");
    EXPECT_FALSE(h.store->getText("bestRun.MapHard").has_value());
}

}  // namespace
