// Two copies of the game running at once on one data folder, as a player who opens it twice
// does: neither loses the high score or the best run that the other stored.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/store.h"
#include "game/replay/best_run.h"
#include "game/scoring/score_label.h"
#include "game/store_rules.h"
#include "support/bot.h"
#include "support/harness.h"

namespace {

using namespace testing_support;

std::unique_ptr<engine::JsonFileStore> storeAt(const std::filesystem::path& file) {
    return std::make_unique<engine::JsonFileStore>(file, nullptr, game::acceptStoredValue,
                                                   game::replay::storedTextRule(), game::storedMergeRule());
}

struct Game {
    int score = -1;
    std::string code;
};

// Plays Hard by the bot until the card is up; `alongside` runs a frame of the other copy with each.
// A relaxed board waits for a first move, which the bot (pressing only to turn) would not make:
// the arrow of the snake's heading, now and then until the snake steps.
engine::FrameInput orFirstMove(const Harness& h, int f, engine::FrameInput in) {
    return h.map().stepsTaken() == 0 && f % 30 == 29 ? key(engine::Key::Up) : in;
}

Game playHard(Harness& h, Harness* alongside = nullptr, Bot* otherBot = nullptr) {
    Bot bot(INT_MAX, 300);
    for (int f = 0; f < 100000 && !h.shown("gameOverScene"); ++f) {
        h.frame(orFirstMove(h, f, bot.next(h.map())));
        if (alongside)
            alongside->frame(
                orFirstMove(*alongside, f, otherBot ? otherBot->next(alongside->map()) : engine::FrameInput{}));
    }
    EXPECT_TRUE(h.shown("gameOverScene"));
    const auto& rs = game::gameState(*h.e).replay;
    return {rs.lastGame ? rs.lastGame->score : -1, rs.lastCode};
}

TEST(TwoCopies, MusicPressedInTheSecondKeepsTheFirstsNewHighScoreAndBestRun) {
    TempDir dir;
    const auto file = dir.path / "settings.json";
    std::ofstream(file) << R"({"HighScoreHard": 1})";
    // The second copy is on its settings screen before the first one's game ends.
    Harness second("SettingsScene", 7, {SNAKE_SOURCE_SCENES}, nullptr, storeAt(file));
    second.run(5);
    Harness first("MapHard", 31, {SNAKE_SOURCE_SCENES}, nullptr, storeAt(file));
    const Game played = playHard(first);
    ASSERT_GT(played.score, 1);
    second.frame(press("music"));
    second.run(3);
    ASSERT_EQ(second.store->get("isMuted", 0), 1) << "the press muted the music";
    const auto after = storeAt(file);
    EXPECT_EQ(after->get("isMuted", 0), 1);
    EXPECT_EQ(after->get("HighScoreHard", 0), played.score);
    EXPECT_EQ(after->getText(game::replay::bestRunKey("MapHard")), played.code);
}

TEST(TwoCopies, GamesPlayedAtOnceKeepTheHigherScoreAndItsRun) {
    // Seeds of the two copies' games; the second starts a little after the first and both play
    // frame by frame side by side.
    // Relaxed games keep their best under a key of their own, as a best too, and no best run.
    struct Case {
        std::uint64_t first, second;
        bool relaxed;
    };
    const Case cases[] = {{31, 5, false}, {5, 31, false}, {31, 31, false}, {31, 5, true}, {5, 31, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seeds " << c.first << " and " << c.second
                                        << (c.relaxed ? ", relaxed" : ""));
        TempDir dir;
        const auto file = dir.path / "settings.json";
        const std::string bestKey = c.relaxed ? "HighScoreHardRelaxed" : "HighScoreHard";
        std::ofstream(file) << (c.relaxed ? R"({"HighScoreHardRelaxed": 1, "relaxed": 1})" : R"({"HighScoreHard": 1})");
        Harness a("MapHard", c.first, {SNAKE_SOURCE_SCENES}, nullptr, storeAt(file));
        a.run(20);
        Harness b("MapHard", c.second, {SNAKE_SOURCE_SCENES}, nullptr, storeAt(file));
        Bot botB(INT_MAX, 300);
        const Game ga = playHard(a, &b, &botB);
        const Game gb = playHard(b, &a);
        ASSERT_GE(ga.score, 0);
        ASSERT_GE(gb.score, 0);
        const auto after = storeAt(file);
        EXPECT_EQ(after->get(bestKey, 0), std::max({ga.score, gb.score, 1}));
        if (c.relaxed) {
            EXPECT_FALSE(after->get("HighScoreHard").has_value());
            EXPECT_FALSE(after->getText(game::replay::bestRunKey("MapHard")).has_value());
            continue;
        }
        // Games of one seed are one game; games of two seeds here score apart.
        ASSERT_EQ(ga.score == gb.score, c.first == c.second);
        const auto& best = gb.score > ga.score ? gb : ga;
        EXPECT_EQ(after->getText(game::replay::bestRunKey("MapHard")), best.code);
    }
}

}  // namespace
