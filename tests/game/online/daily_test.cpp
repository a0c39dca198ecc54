// The daily challenge as a player meets it: DAILY on the menu names today's map and the time
// left, plays the day's seed on that map, counts every attempt, and holds its SHARE back until
// the day is over.
#include "game/online/daily.h"

#include <gtest/gtest.h>

#include "game/game_state.h"
#include "game/gameplay/map_controller.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::press;
namespace online = game::online;

TEST(DailyTest, TheCalendarsDayItsTimeLeftAndItsMapComeFromTheUtcDate) {
    struct Case {
        std::int64_t epoch;
        std::int64_t date;
        std::int64_t left;
        const char* countdown;
    };
    const std::vector<Case> cases = {
        {0, 19700101, 86400, "24:00:00"},
        {-1, 19691231, 1, "0:00:01"},
        {951782400, 20000229, 86400, "24:00:00"},  // a leap day's first second
        {951868799, 20000229, 1, "0:00:01"},       // and its last
        {1798761599, 20261231, 1, "0:00:01"},      // the year's last second
        {1798761600 + 3 * 3600 + 7, 20270101, 75593, "20:59:53"},
        {4102444800, 21000101, 86400, "24:00:00"},  // 2100 is no leap year
    };
    for (const auto& c : cases) {
        EXPECT_EQ(online::utcDate(c.epoch), c.date) << c.epoch;
        EXPECT_EQ(online::secondsLeftToday(c.epoch), c.left) << c.epoch;
        EXPECT_EQ(online::countdownText(online::secondsLeftToday(c.epoch)), c.countdown) << c.epoch;
    }
    // The menu's maps one a day in turn, across a month's and a year's end; every day its own seed.
    std::vector<std::string> maps;
    std::set<std::uint64_t> seeds;
    for (std::int64_t t = 1798588800; t < 1798588800 + 6 * 86400; t += 86400) {
        maps.push_back(online::dailyMap(online::utcDate(t)));
        seeds.insert(online::offlineDailySeed(online::utcDate(t)));
    }
    EXPECT_EQ(maps, (std::vector<std::string>{"MapEasy", "MapHard", "MapUltra", "MapEasy", "MapHard", "MapUltra"}));
    EXPECT_EQ(seeds.size(), 6u);
}

constexpr std::int64_t kJanuaryThird = 1798761600 + 2 * 86400;  // 2027-01-03, a MapHard day

struct Day {
    std::int64_t now = kJanuaryThird + 12 * 3600;
    Harness h{"NewMainMenu"};
    Day() {
        game::gameState(*h.e).online.epochNow = [this] { return now; };
    }
    std::string text(const std::string& name) { return h.e->findByName(name)->visual->text; }
    // Frames until `scene` is loaded anew (a restart loads the map again).
    bool reach(const std::string& scene) {
        const auto* before = h.e->findObjectOfType<game::MapController>();
        for (int i = 0; i < 600; ++i) {
            h.run(1);
            const auto* now = h.e->findObjectOfType<game::MapController>();
            if (h.e->scene().name == scene && now && now != before) return true;
        }
        return false;
    }
    // Frames until the game is over: nobody steers, and MapHard's border ends it.
    int playToTheEnd() {
        auto& rs = game::gameState(*h.e).replay;
        rs.lastCode.clear();
        for (int i = 0; i < 3000 && rs.lastCode.empty(); ++i) h.run(1);
        EXPECT_FALSE(rs.lastCode.empty());
        // Until the card is up, where the player presses next.
        for (int i = 0; i < 600 && !h.shown("gameOverScene"); ++i) h.run(1);
        return rs.lastGame ? rs.lastGame->score : -1;
    }
};

TEST(DailyTest, DailyPlaysTheDaysSeedOnTheDaysMapAndTheMenuCountsEveryAttempt) {
    Day d;
    d.h.run(2);
    EXPECT_EQ(d.text("dailyTitle"), "DAILY HARD");
    EXPECT_EQ(d.text("dailyInfo"), "12:00:00 LEFT");
    EXPECT_EQ(d.text("dailyBest") + " " + d.text("dailyStats"), "NOT PLAYED TODAY YET");
    // Each second the countdown says so, up to the day's end, where the next day's map comes.
    d.now = kJanuaryThird + 86400 - 2;
    d.h.run(1);
    EXPECT_EQ(d.text("dailyInfo"), "0:00:02 LEFT");
    d.now += 1;
    d.h.run(1);
    EXPECT_EQ(d.text("dailyInfo"), "0:00:01 LEFT");
    EXPECT_EQ(d.text("dailyTitle"), "DAILY HARD");
    d.now += 1;
    d.h.run(1);
    EXPECT_EQ(d.text("dailyInfo"), "24:00:00 LEFT");
    EXPECT_EQ(d.text("dailyTitle"), "DAILY ULTRA");
    d.now = kJanuaryThird + 12 * 3600;

    d.h.frame(press("dailyButton"));
    ASSERT_TRUE(d.reach("MapHard"));
    const std::int64_t date = 20270103;
    const int first = d.playToTheEnd();
    const auto& rs = game::gameState(*d.h.e).replay;
    EXPECT_EQ(rs.lastGame->seed, online::offlineDailySeed(date));
    EXPECT_EQ(d.text("onlineRank"), "DAILY: NOT RANKED");

    // PLAY AGAIN is another attempt of the same day's game.
    d.h.frame(press("restartButton"));
    ASSERT_TRUE(d.reach("MapHard"));
    d.playToTheEnd();
    EXPECT_EQ(rs.lastGame->seed, online::offlineDailySeed(date));
    const auto rec = online::dailyRecord(*d.h.store, date);
    EXPECT_EQ(rec.attempts, 2);
    EXPECT_EQ(rec.first, first);

    // Back on the menu, the tries stand beside the best; PLAY then plays a game of the player's own.
    d.h.frame(press("mainMenuButton"));
    for (int i = 0; i < 600 && d.h.e->scene().name != "NewMainMenu"; ++i) d.h.run(1);
    d.h.run(2);
    EXPECT_EQ(d.text("dailyBest"), "BEST " + std::to_string(rec.best) + " \u00b7 FIRST " + std::to_string(first));
    EXPECT_EQ(d.text("dailyStats"), "2 TRIES");
    d.h.frame(press("map2"));
    d.h.frame(press("playButton"));
    ASSERT_TRUE(d.reach("MapHard"));
    d.playToTheEnd();
    EXPECT_NE(rs.lastGame->seed, online::offlineDailySeed(date));
    EXPECT_EQ(online::dailyRecord(*d.h.store, date).attempts, 2);
    // A record of yesterday reads as nothing played today.
    EXPECT_EQ(online::dailyRecord(*d.h.store, 20270104).attempts, 0);
}

TEST(DailyTest, ADailysShareIsHeldBackUntilItsDayHasClosed) {
    Day d;
    int shares = 0;
    static int* counter = nullptr;
    counter = &shares;
    game::gameState(*d.h.e).replay.onShare = [](const std::string&, const std::string&) {
        ++*counter;
        return game::replay::Shared{"LINK COPIED", 0, ""};
    };
    d.h.run(2);
    d.h.frame(press("dailyButton"));
    ASSERT_TRUE(d.reach("MapHard"));
    d.playToTheEnd();
    struct Case {
        std::int64_t now;
        int shares;
        const char* note;
    };
    const std::vector<Case> cases = {
        {kJanuaryThird + 12 * 3600, 0, "SHARE OPENS WHEN THE DAY ENDS"},
        {kJanuaryThird + 86400 - 1, 0, "SHARE OPENS WHEN THE DAY ENDS"},
        {kJanuaryThird + 86400, 1, "LINK COPIED"},
    };
    for (const auto& c : cases) {
        d.now = c.now;
        d.h.frame(press("shareButton"));
        EXPECT_EQ(shares, c.shares) << c.now;
        EXPECT_TRUE(d.h.shown("sharePanel")) << c.now;
        EXPECT_EQ(d.text("shareNote"), c.note) << c.now;
        d.h.frame(press("shareCloseButton"));
    }
}

}  // namespace
