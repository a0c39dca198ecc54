// The leaderboard client's rules against a scripted server: which seed a game takes, what is
// kept in the store, when a failed request is tried again, and that nothing is sent with
// ONLINE SCORES off.
#include "game/online/online.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>

#include "game/game_state.h"
#include "game/online/daily.h"
#include "game/replay/best_run.h"
#include "game/settings/switches.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::Harness;
namespace online = game::online;

struct Sent {
    engine::HttpRequest request;
    double at = 0;
};

// Answers each request at the next poll with what `answer` says; remembers every request.
class ScriptedServer : public engine::HttpClient {
public:
    std::function<engine::HttpReply(const engine::HttpRequest&)> answer;
    std::vector<Sent>* log = nullptr;
    const double* now = nullptr;

    void send(engine::HttpRequest q, Done done) override {
        log->push_back({q, *now});
        waiting_.emplace_back(std::move(q), std::move(done));
    }
    void poll() override {
        auto ready = std::move(waiting_);
        waiting_.clear();
        for (auto& [q, done] : ready) done(answer(q));
    }

private:
    std::deque<std::pair<engine::HttpRequest, Done>> waiting_;
};

constexpr const char* kToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr std::int64_t kNow = 1'800'000'000;

// A store as an earlier session left it: a player, two tickets a week from their end, and
// optionally a run waiting to be sent. The games are on MapHard, whose border an unsteered
// snake runs into.
std::unique_ptr<engine::MemoryStore> earlierSession(bool on, bool runWaiting) {
    auto s = std::make_unique<engine::MemoryStore>();
    game::setSwitch(*s, game::Switch::OnlineScores, on);
    s->setText(online::kTokenKey, kToken);
    s->setText(online::kPlayerKey, "7");
    s->setText(online::kTicketsKey, json::array({{{"ticket", 41}, {"seed", "9001"}, {"expires", kNow + 6 * 86400}},
                                                 {{"ticket", 42}, {"seed", "9002"}, {"expires", kNow + 6 * 86400}}})
                                        .dump());
    if (runWaiting) s->setText(online::kPendingKey, json::array({{{"code", "CODE"}, {"ticket", 40}}}).dump());
    return s;
}

struct Rig {
    std::vector<Sent> sent;
    double now = 1000;
    Harness h;
    ScriptedServer* server = nullptr;

    explicit Rig(std::unique_ptr<engine::MemoryStore> store, const std::string& scene = "MapHard")
        : h(scene, 7, {SNAKE_SOURCE_SCENES}, nullptr, std::move(store)) {
        auto client = std::make_unique<ScriptedServer>();
        client->log = &sent;
        client->now = &now;
        server = client.get();
        auto& o = game::gameState(*h.e).online;
        o.client = std::move(client);
        o.steadyNow = [this] { return now; };
        o.epochNow = [] { return kNow; };
    }
    // A frame as the program runs it: the engine's, then the client's.
    void frame(const engine::FrameInput& in = {}) {
        h.frame(in);
        online::pump(*h.e);
    }
    void run(int frames) {
        for (int f = 0; f < frames; ++f) frame();
    }
    online::OnlineState& state() { return game::gameState(*h.e).online; }
};

// The server as it answers a game that goes well.
engine::HttpReply kindServer(const engine::HttpRequest& q) {
    if (q.path == "/api/v1/runs") return {202, R"({"id": 5})", ""};
    if (q.path == "/api/v1/runs/5")
        return {200, R"({"status": "ranked", "board": "MapEasy-r3", "score": 4,
                                                    "rank": 12, "of": 3402})",
                ""};
    if (q.path == "/api/v1/tickets" && q.body.find("daily") != std::string::npos)
        return {201, R"({"ticket": 50, "seed": "7777", "expires": )" + std::to_string((kNow / 86400 + 1) * 86400) + "}",
                ""};
    if (q.path == "/api/v1/tickets") return {201, R"({"ticket": 43, "seed": "9003", "expires": 1800600000})", ""};
    return {404, R"({"error": "no such API path"})", ""};
}

TEST(OnlineTest, AGameOnAKeptTicketPlaysItsSeedIsSentAtItsEndAndShowsItsRank) {
    // The control beside it: with the switch off the same store plays the device's own seed.
    for (const bool on : {false, true}) {
        Rig rig(earlierSession(on, false));
        rig.server->answer = kindServer;
        const auto& rs = game::gameState(*rig.h.e).replay;
        for (int f = 0; f < 3000 && rs.lastCode.empty(); ++f) rig.frame();
        ASSERT_FALSE(rs.lastCode.empty()) << "the unsteered snake should have hit the wall";
        ASSERT_TRUE(rs.lastGame);
        if (!on) {
            EXPECT_EQ(rs.lastGame->origin, game::replay::SeedOrigin::Free);
            EXPECT_EQ(rs.lastGame->seed, 7u) << "the engine's own seed";
            for (int f = 0; f < 600; ++f) rig.frame();
            EXPECT_TRUE(rig.sent.empty()) << rig.sent.front().request.path;
            EXPECT_EQ(online::keptTickets(*rig.h.store).size(), 2u);
            continue;
        }
        EXPECT_EQ(rs.lastGame->seed, 9001u);
        // A code with room for it names its ticket too.
        if (rs.lastGame->fingerprint != 0) {
            EXPECT_EQ(rs.lastGame->origin, game::replay::SeedOrigin::Server);
            EXPECT_EQ(rs.lastGame->originValue, 41u);
        }
        // The card's line, frame by frame: sending until the rank is read, then the rank.
        std::vector<std::string> lines;
        for (int f = 0; f < 600 && (lines.empty() || lines.back() != "#12 of 3,402"); ++f) {
            rig.frame();
            rig.now += 1.0 / 60;
            const std::string shown = rig.h.e->findByName("onlineRank")->visual->text;
            if (lines.empty() || lines.back() != shown) lines.push_back(shown);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"SENDING...", "#12 of 3,402"}));
        // And so it stands on the card when the card comes up.
        for (int f = 0; f < 600 && !rig.h.shown("gameOverScene"); ++f) rig.frame();
        EXPECT_TRUE(rig.h.shown("onlineRank"));
        EXPECT_EQ(rig.h.e->findByName("onlineRank")->visual->text, "#12 of 3,402");
        EXPECT_EQ(rig.state().rankTicket, 41);
        // The run went once, with its code, its ticket and the player's token, and its rank was
        // read right after; the tickets asked for meanwhile refill what the game took.
        const auto run = std::find_if(rig.sent.begin(), rig.sent.end(),
                                      [](const Sent& s) { return s.request.path == "/api/v1/runs"; });
        ASSERT_NE(run, rig.sent.end());
        EXPECT_EQ(json::parse(run->request.body), json({{"code", rs.lastCode}, {"ticket", 41}}));
        EXPECT_EQ(run->request.token, kToken);
        ASSERT_NE(run + 1, rig.sent.end());
        EXPECT_EQ((run + 1)->request.path, "/api/v1/runs/5");
        EXPECT_EQ(std::count_if(rig.sent.begin(), rig.sent.end(),
                                [](const Sent& s) { return s.request.path == "/api/v1/runs"; }),
                  1);
        EXPECT_EQ(online::waitingRuns(*rig.h.store), 0u);
        EXPECT_EQ(online::awaitedRanks(*rig.h.store), 0u);
        // Then tickets again, up to three kept.
        for (int f = 0; f < 60; ++f) rig.frame();
        EXPECT_EQ(online::keptTickets(*rig.h.store).size(), online::kTicketsKept);
    }
}

TEST(OnlineTest, AFailedSendIsTriedAgainAfterAWaitThatDoublesUpToFiveMinutesAndStartsOverOnSuccess) {
    Rig rig(earlierSession(true, true), "NewMainMenu");
    bool up = false;
    rig.server->answer = [&](const engine::HttpRequest& q) -> engine::HttpReply {
        if (!up) return {0, "", "connection refused"};
        return kindServer(q);
    };
    // Every frame of 1/60 s for twenty minutes of no server: the sends come exactly when due.
    for (int f = 0; f < 20 * 60 * 60; ++f) {
        rig.frame();
        rig.now += 1.0 / 60;
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < rig.sent.size(); ++i) gaps.push_back(rig.sent[i].at - rig.sent[i - 1].at);
    const std::vector<double> want = {2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
    ASSERT_GE(gaps.size(), want.size());
    // A failure is heard at the next frame's poll, and the try after it waits for the first frame
    // past its time: at most two frames beyond the wait, never before it.
    constexpr double kTwoFrames = 2.0 / 60 + 1e-9;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_GE(gaps[i], want[i]) << "gap " << i;
        EXPECT_LE(gaps[i], want[i] + kTwoFrames) << "gap " << i;
    }
    for (const auto& s : rig.sent) EXPECT_EQ(s.request.path, "/api/v1/runs");
    EXPECT_EQ(online::waitingRuns(*rig.h.store), 1u) << "the run stays until the server takes it";

    // Back: the run goes at the next try, and a later failure waits the shortest time again.
    up = true;
    const std::size_t before = rig.sent.size();
    for (int f = 0; f < 310 * 60; ++f) {
        rig.frame();
        rig.now += 1.0 / 60;
    }
    EXPECT_EQ(online::waitingRuns(*rig.h.store), 0u);
    EXPECT_EQ(rig.state().rankLine, "#12 of 3,402");
    ASSERT_GT(rig.sent.size(), before);
    EXPECT_EQ(rig.sent[before].request.path, "/api/v1/runs");
    EXPECT_LE(rig.sent[before].at - rig.sent[before - 1].at, 300 + kTwoFrames);
    up = false;
    rig.h.store->setText(online::kPendingKey, json::array({{{"code", "CODE2"}, {"ticket", 42}}}).dump());
    for (int f = 0; f < 10 * 60; ++f) {
        rig.frame();
        rig.now += 1.0 / 60;
    }
    std::vector<double> after;
    for (std::size_t i = before + 1; i < rig.sent.size(); ++i)
        if (rig.sent[i].request.path == "/api/v1/runs") after.push_back(rig.sent[i].at);
    ASSERT_GE(after.size(), 3u);
    EXPECT_GE(after[1] - after[0], 2);
    EXPECT_LE(after[1] - after[0], 2 + kTwoFrames);
    EXPECT_GE(after[2] - after[1], 4);
    EXPECT_LE(after[2] - after[1], 4 + kTwoFrames);
}

TEST(OnlineTest, ARunTheServerRefusesAtTheDoorIsDroppedWithItsReasonAndARefusedTokenMakesANewPlayer) {
    struct Case {
        int status;
        std::string body;
        bool kept;         // still waiting to be sent
        bool tokenKept;    // the player's token still stored
        std::string line;  // the card's line after it
    };
    const std::vector<Case> cases = {
        {400, R"({"error": "the code was not played on this ticket's seed"})", false, true,
         "NOT RANKED: the code was not played on this ticket's seed"},
        {409, R"({"error": "this ticket has been played already"})", false, true,
         "NOT RANKED: this ticket has been played already"},
        {503, R"({"error": "the verifiers are busy"})", true, true, ""},
        {429, R"({"error": "too many"})", true, true, ""},
        // A server's reason goes on the card as one line of a bounded length.
        {400, R"({"error": "a\nb)" + std::string(300, 'x') + R"("})", false, true,
         "NOT RANKED: a b" + std::string(117, 'x') + "..."},
        {401, R"({"error": "no player has this token"})", true, false, ""},
    };
    for (const auto& c : cases) {
        Rig rig(earlierSession(true, true), "NewMainMenu");
        rig.server->answer = [&](const engine::HttpRequest&) -> engine::HttpReply { return {c.status, c.body, ""}; };
        rig.frame();
        rig.frame();
        EXPECT_EQ(online::waitingRuns(*rig.h.store), c.kept ? 1u : 0u) << c.status;
        EXPECT_EQ(rig.h.store->getText(online::kTokenKey).value_or("") == kToken, c.tokenKept) << c.status;
        EXPECT_EQ(rig.state().rankLine, c.line) << c.status;
        if (!c.tokenKept) {
            EXPECT_TRUE(online::keptTickets(*rig.h.store).empty()) << "the old player's tickets";
        }
    }
}

TEST(OnlineTest, AGameStartsOnTheFirstTicketThatOutlivesTheDayAndOnTheDevicesSeedWithoutOne) {
    struct Case {
        std::vector<std::int64_t> expiresIn;  // seconds from now, one per kept ticket 41, 42...
        std::uint64_t ticket;                 // the one played; 0: none
        std::size_t left;
        const char* line;  // the game-over card's, offline
    };
    const std::vector<Case> cases = {
        {{}, 0, 0, "NOT RANKED: NO TICKET YET"},
        {{3600}, 0, 0, "NOT RANKED: NO TICKET YET"},
        {{86400 - 1, 86400 + 60}, 42, 0, "SAVED, SENT WHEN ONLINE"},
        {{7 * 86400, 7 * 86400, 7 * 86400}, 41, 2, "SAVED, SENT WHEN ONLINE"},
    };
    for (const auto& c : cases) {
        auto store = earlierSession(true, false);
        json kept = json::array();
        for (std::size_t i = 0; i < c.expiresIn.size(); ++i)
            kept.push_back(
                {{"ticket", 41 + i}, {"seed", std::to_string(9001 + i)}, {"expires", kNow + c.expiresIn[i]}});
        store->setText(online::kTicketsKey, kept.dump());
        Rig rig(std::move(store));
        rig.server->answer = [](const engine::HttpRequest&) -> engine::HttpReply { return {0, "", "offline"}; };
        const auto& rs = game::gameState(*rig.h.e).replay;
        for (int f = 0; f < 3000 && rs.lastCode.empty(); ++f) rig.frame();
        ASSERT_TRUE(rs.lastGame);
        if (c.ticket) {
            EXPECT_EQ(rs.lastGame->seed, 9001 + (c.ticket - 41));
        } else {
            EXPECT_EQ(rs.lastGame->seed, 7u) << "the engine's own seed";
        }
        if (rs.lastGame->fingerprint != 0) {
            EXPECT_EQ(rs.lastGame->originValue, c.ticket);
        }
        EXPECT_EQ(online::keptTickets(*rig.h.store).size(), c.left);
        // Offline, a run on a ticket waits; one on the device's seed has nothing to wait for.
        EXPECT_EQ(online::waitingRuns(*rig.h.store), c.ticket ? 1u : 0u);
        rig.run(3);
        EXPECT_EQ(rig.h.e->findByName("onlineRank")->visual->text, c.line);
    }
}

TEST(OnlineTest, TheStoresTakeOnlyWhatTheClientWritesUnderItsKeys) {
    const auto rule = online::storedTextRule(game::replay::storedTextRule());
    struct Case {
        const char* key;
        std::string text;
        bool taken;
    };
    const std::vector<Case> cases = {
        {online::kTokenKey, kToken, true},
        {online::kTokenKey, std::string(kToken).substr(1), false},
        {online::kTokenKey, std::string(63, 'a') + "G", false},
        {online::kPlayerKey, "12", true},
        {online::kPlayerKey, "-1", false},
        {online::kNameKey, "PLAYER 1234", true},
        {online::kNameKey, "ab", false},
        {online::kNameKey, "no<script>", false},
        {online::kTicketsKey, R"([{"ticket": 1, "seed": "5", "expires": 9}])", true},
        {online::kTicketsKey, R"([{"ticket": 1}, {"ticket": 2}, {"ticket": 3}, {"ticket": 4}])", false},
        {online::kTicketsKey, R"({"ticket": 1})", false},
        {online::kPendingKey, R"([{"code": "X", "ticket": 3}])", true},
        {online::kPendingKey, R"([{"code": "X", "ticket": "3"}])", false},
        {online::kAwaitKey, R"([{"run": 8, "ticket": 3}])", true},
        {online::kAwaitKey, "[{", false},
        {online::kServerKey, "https://scores.example.org/snake", true},
        {online::kServerKey, "file:///etc/passwd", false},
        {online::kServerKey, "http://a b", false},
        {"online.other", "x", false},
        {online::kPendingKey, "", true},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(rule.isText(c.key)) << c.key;
        EXPECT_EQ(rule.refused(c.key, c.text).empty(), c.taken) << c.key << " = " << c.text;
    }
    // The best runs' keys keep the rule they had.
    EXPECT_TRUE(rule.isText("bestRun.MapEasy"));
    EXPECT_FALSE(rule.refused("bestRun.MapEasy", "not a code").empty());
    EXPECT_FALSE(rule.isText("isMuted"));
}

TEST(OnlineTest, ARankReadsWithItsThousandsGrouped) {
    const std::vector<std::tuple<long, long, std::string>> cases = {
        {1, 1, "#1 of 1"},
        {12, 3402, "#12 of 3,402"},
        {999, 1000, "#999 of 1,000"},
        {100000, 1234567, "#100,000 of 1,234,567"},
    };
    for (const auto& [rank, of, text] : cases) EXPECT_EQ(online::rankText(rank, of), text);
}

}  // namespace

namespace {

// The board's answers as the server words them.
engine::HttpReply boards(const engine::HttpRequest& q) {
    if (q.path == "/api/v1/boards/MapEasy-r1/top?limit=10")
        return {200, R"({"board": "MapEasy-r1", "of": 3402, "entries": [
                    {"rank": 1, "player": 3, "name": "ADA", "score": 90, "position": "90.4"},
                    {"rank": 2, "player": 9, "name": "BO", "score": 75, "position": "75.8"},
                    {"rank": 3, "player": 4, "name": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "score": 70},
                    {"rank": 4, "player": 6, "name": 17, "score": 60}]})",
                ""};
    if (q.path == "/api/v1/boards/MapEasy-r1/around/7")
        return {200, R"({"board": "MapEasy-r1", "of": 3402, "entries": [
                    {"rank": 11, "player": 5, "name": "CY", "score": 13, "position": "13.1"},
                    {"rank": 12, "player": 7, "name": "ME", "score": 12, "position": "12.2"}]})",
                ""};
    if (q.path.find("/top?") != std::string::npos) return {200, R"({"board": "x", "of": 0, "entries": []})", ""};
    return {404, R"({"error": "this player has no place on this board"})", ""};
}

std::vector<std::string> paths(const std::vector<Sent>& sent) {
    std::vector<std::string> out;
    for (const auto& s : sent) out.push_back(s.request.path);
    return out;
}

TEST(LeaderboardTest, TheMenusRanksButtonOpensTheTopOfEachBoardAndThePlayersOwnPlace) {
    for (const bool on : {false, true}) {
        auto store = earlierSession(on, false);
        store->setText(online::kNameKey, "ME");
        Rig rig(std::move(store), "NewMainMenu");
        rig.server->answer = boards;
        rig.run(2);
        rig.frame(testing_support::press("leaderboardButton"));
        for (int f = 0; f < 240 && rig.h.e->scene().name != "LeaderboardScene"; ++f) rig.frame();
        ASSERT_EQ(rig.h.e->scene().name, "LeaderboardScene");
        rig.run(2);
        const auto text = [&](const char* name) { return rig.h.e->findByName(name)->visual->text; };
        EXPECT_EQ(text("nameLine"), "YOU PLAY AS ME");
        if (!on) {
            EXPECT_EQ(text("status"), "TURN ON ONLINE SCORES IN SETTINGS");
            EXPECT_TRUE(rig.sent.empty()) << rig.sent.front().request.path;
            continue;
        }
        // Tickets are asked for on the way; the board's two questions are what the screen asks.
        std::vector<std::string> asked;
        for (const auto& p : paths(rig.sent))
            if (p.starts_with("/api/v1/boards/")) asked.push_back(p);
        EXPECT_EQ(asked, (std::vector<std::string>{"/api/v1/boards/MapEasy-r1/top?limit=10",
                                                   "/api/v1/boards/MapEasy-r1/around/7"}));
        EXPECT_EQ(text("status"), "OF 3402");
        EXPECT_EQ(text("row0"), "1.  ADA   90");
        EXPECT_EQ(text("row1"), "2.  BO   75");
        // A name longer than the server takes, or none, does not run off the card.
        EXPECT_EQ(text("row2"), "3.  ABCDEFGHIJKLMNOP...   70");
        EXPECT_EQ(text("row3"), "4.  ?   60");
        EXPECT_EQ(text("row4"), "");
        EXPECT_EQ(text("own"), "YOU: #12 of 3,402 \u00b7 12");

        // Another tab: another board, its rows alone; today's daily is named by its date.
        struct Case {
            const char* tab;
            std::string board;
            const char* status;
            const char* own;
        };
        const std::int64_t today = online::utcDate(kNow);
        const std::vector<Case> tabs = {
            {"boardHard", "MapHard-r1", "NOBODY ON THIS BOARD YET", "NO RUN OF YOURS HERE YET"},
            {"boardDaily", "daily-" + std::to_string(today) + "-" + online::dailyMap(today) + "-r1",
             "NOBODY ON THIS BOARD YET", "NO RUN OF YOURS HERE YET"},
        };
        for (const auto& c : tabs) {
            rig.sent.clear();
            rig.frame(testing_support::press(c.tab));
            rig.run(2);
            ASSERT_FALSE(rig.sent.empty()) << c.tab;
            EXPECT_EQ(rig.sent.front().request.path, "/api/v1/boards/" + c.board + "/top?limit=10");
            EXPECT_EQ(text("status"), c.status) << c.tab;
            EXPECT_EQ(text("row0"), "") << c.tab;
            EXPECT_EQ(text("own"), c.own) << c.tab;
        }
    }
}

TEST(LeaderboardTest, AnAnswerToAnEarlierTabOrAGoneScreenIsDropped) {
    Rig rig(earlierSession(true, false), "LeaderboardScene");
    // The server answers nothing until told to: the answers pile up meanwhile.
    bool hold = true;
    std::vector<std::pair<engine::HttpRequest, engine::HttpClient::Done>> held;
    struct Holding : engine::HttpClient {
        bool* hold;
        std::vector<std::pair<engine::HttpRequest, Done>>* held;
        void send(engine::HttpRequest q, Done done) override { held->emplace_back(std::move(q), std::move(done)); }
        void poll() override {
            if (*hold) return;
            auto ready = std::move(*held);
            held->clear();
            for (auto& [q, done] : ready) done(boards(q));
        }
    };
    auto client = std::make_unique<Holding>();
    client->hold = &hold;
    client->held = &held;
    rig.state().client = std::move(client);
    rig.run(2);
    rig.frame(testing_support::press("boardUltra"));  // Easy's questions are still out
    rig.run(2);
    hold = false;
    rig.run(2);
    EXPECT_EQ(rig.h.e->findByName("row0")->visual->text, "") << "Easy's rows on the Ultra tab";
    EXPECT_EQ(rig.h.e->findByName("status")->visual->text, "NOBODY ON THIS BOARD YET");
    // Leaving with a question out: its answer comes to a screen that is gone, and is dropped.
    hold = true;
    rig.frame(testing_support::press("boardEasy"));
    rig.frame(testing_support::press("leaderboardBack"));
    for (int f = 0; f < 240 && rig.h.e->scene().name != "NewMainMenu"; ++f) rig.frame();
    ASSERT_EQ(rig.h.e->scene().name, "NewMainMenu");
    hold = false;
    rig.run(2);
    EXPECT_TRUE(held.empty());
}

}  // namespace

namespace {

TEST(OnlineTest, OnlineTheDailyPlaysOnTheDaysTicketAndItsRunIsSentLikeAnyOther) {
    Rig rig(earlierSession(true, false), "NewMainMenu");
    rig.server->answer = kindServer;
    // The menu's first seconds: a daily's ticket is asked for beside the others.
    for (int f = 0; f < 60; ++f) rig.frame();
    const std::int64_t today = online::utcDate(kNow);
    const auto kept = online::keptDailyTicket(*rig.h.store, today);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->id, 50);
    std::size_t dailyAsks = 0;
    for (const auto& s : rig.sent) dailyAsks += s.request.body.find("daily") != std::string::npos;
    EXPECT_EQ(dailyAsks, 1u) << "one a day";

    rig.frame(testing_support::press("dailyButton"));
    const auto& rs = game::gameState(*rig.h.e).replay;
    for (int f = 0; f < 6000 && rs.lastCode.empty(); ++f) {
        // Its map may wrap its edges: the player steers into their own body to end it.
        engine::FrameInput in;
        if (f % 40 == 0) in.press(std::array{engine::Key::Up, engine::Key::Left, engine::Key::Down}[(f / 40) % 3]);
        rig.frame(in);
    }
    ASSERT_FALSE(rs.lastCode.empty());
    EXPECT_EQ(rs.lastGame->map, online::dailyMap(today));
    EXPECT_EQ(rs.lastGame->seed, 7777u);
    // A ticket plays once: the next attempt's was asked for once this one was taken.
    dailyAsks = 0;
    for (const auto& s : rig.sent) dailyAsks += s.request.body.find("daily") != std::string::npos;
    EXPECT_EQ(dailyAsks, 2u);
    for (int f = 0; f < 120; ++f) rig.frame();
    const auto run =
        std::find_if(rig.sent.begin(), rig.sent.end(), [](const Sent& s) { return s.request.path == "/api/v1/runs"; });
    ASSERT_NE(run, rig.sent.end());
    EXPECT_EQ(json::parse(run->request.body), json({{"code", rs.lastCode}, {"ticket", 50}}));
    EXPECT_EQ(online::dailyRecord(*rig.h.store, today).attempts, 1);
}

}  // namespace

namespace {

engine::FrameInput typed(const std::string& text) {
    engine::FrameInput in;
    in.typed = text;
    return in;
}

// A tap in the middle of a shown button, as a finger makes it.
engine::FrameInput tapOn(Rig& rig, const char* name) {
    const auto r = rig.h.e->canvasRect(*rig.h.e->findByName(name));
    return testing_support::tap(r.x + r.w / 2, r.y + r.h / 2);
}

TEST(OnlineTest, ARunWhoseAcceptanceWasLostIsSentAgainAndFollowsTheIdTheServerGivesBack) {
    // The first send reaches the server but its answer is lost; the resend is answered with the
    // run's first id (the card then shows the rank), or, by an older server, refused as played.
    struct Case {
        engine::HttpReply resent;
        std::vector<std::string> lines;  // the card's, as they change
    };
    const std::vector<Case> cases = {
        {{202, R"({"id": 5})", ""}, {"SENDING...", "SAVED, SENT WHEN ONLINE", "#12 of 3,402"}},
        {{409, R"({"error": "this ticket has been played already"})", ""},
         {"SENDING...", "SAVED, SENT WHEN ONLINE", "NOT RANKED: this ticket has been played already"}},
    };
    for (const auto& c : cases) {
        Rig rig(earlierSession(true, false));
        int posts = 0;
        rig.server->answer = [&](const engine::HttpRequest& q) -> engine::HttpReply {
            if (q.path == "/api/v1/runs" && ++posts == 1) return {0, "", "timed out"};
            if (q.path == "/api/v1/runs") return c.resent;
            return kindServer(q);
        };
        const auto& rs = game::gameState(*rig.h.e).replay;
        for (int f = 0; f < 3000 && rs.lastCode.empty(); ++f) rig.frame();
        ASSERT_FALSE(rs.lastCode.empty());
        std::vector<std::string> lines;
        for (int f = 0; f < 10 * 60 && (lines.empty() || lines.back() != c.lines.back()); ++f) {
            rig.frame();
            rig.now += 1.0 / 60;
            const std::string shown = rig.h.e->findByName("onlineRank")->visual->text;
            if (lines.empty() || lines.back() != shown) lines.push_back(shown);
        }
        EXPECT_EQ(lines, c.lines) << c.resent.status;
        // The resend is the same run, and nothing of it is left to send or to read.
        std::vector<std::string> bodies;
        for (const auto& s : rig.sent)
            if (s.request.path == "/api/v1/runs") bodies.push_back(s.request.body);
        ASSERT_EQ(bodies.size(), 2u);
        EXPECT_EQ(bodies[0], bodies[1]);
        EXPECT_EQ(json::parse(bodies[1]), json({{"code", rs.lastCode}, {"ticket", 41}}));
        EXPECT_EQ(online::waitingRuns(*rig.h.store), 0u);
        EXPECT_EQ(online::awaitedRanks(*rig.h.store), 0u);
    }
}

TEST(LeaderboardTest, NameOpensAFieldAndTheTypedNameIsSentWithThePlayersToken) {
    struct Case {
        const char* typed;
        engine::HttpReply answer;  // to the rename
        const char* line;          // the name's line after it
        const char* stored;        // the name the store keeps as the player's
    };
    const std::vector<Case> cases = {
        {"Ada_L-1.0 x", {200, R"({"id": 7, "name": "Ada_L-1.0 x"})", ""}, "NAME SAVED: Ada_L-1.0 x", "Ada_L-1.0 x"},
        {"Taken", {400, R"({"error": "this name is taken"})", ""}, "NOT SAVED: THIS NAME IS TAKEN", "OLD"},
        // A long refusal is cut to what the line holds.
        {"Longname",
         {400, R"({"error": "the name 'Longname' is taken by another player already"})", ""},
         "NOT SAVED: THE NAME 'LONGNAME' IS TAK...",
         "OLD"},
        {"Mine",
         {403, R"({"error": "a player renames only themselves"})", ""},
         "NOT SAVED: A PLAYER RENAMES ONLY THEM...",
         "OLD"},
        // Refused here, never sent: too short, a character the server does not take, a space at an end.
        {"ab", {}, online::kNameRule, "OLD"},
        {"NAME!", {}, online::kNameRule, "OLD"},
        {" PAD", {}, online::kNameRule, "OLD"},
    };
    for (const auto& c : cases) {
        auto store = earlierSession(true, false);
        store->setText(online::kNameKey, "OLD");
        Rig rig(std::move(store), "LeaderboardScene");
        rig.server->answer = [&](const engine::HttpRequest& q) { return q.method == "PUT" ? c.answer : boards(q); };
        rig.run(2);
        const auto text = [&](const char* name) { return rig.h.e->findByName(name)->visual->text; };
        EXPECT_EQ(text("nameLine"), "YOU PLAY AS OLD");
        // From BACK, which has the focus, Shift-Tab goes to NAME; Enter opens the field.
        rig.frame(testing_support::key(engine::Key::BackTab));
        rig.frame(testing_support::key(engine::Key::Enter));
        ASSERT_TRUE(rig.h.e->textEntry().open) << c.typed;
        EXPECT_EQ(rig.h.e->textEntry().text, "OLD");
        EXPECT_EQ(text("nameButton"), "SAVE");
        rig.frame(typed(c.typed));
        // A space typed is the field's: BACK, which a space would press, stays unpressed.
        rig.frame(testing_support::key(engine::Key::Space));
        rig.run(30);
        EXPECT_EQ(rig.h.e->scene().name, "LeaderboardScene");
        EXPECT_EQ(text("nameLine"), std::string(c.typed) + "_");
        rig.sent.clear();
        rig.frame(testing_support::key(engine::Key::Enter));
        rig.run(3);
        EXPECT_FALSE(rig.h.e->textEntry().open);
        EXPECT_EQ(text("nameButton"), "NAME");
        EXPECT_EQ(text("nameLine"), c.line) << c.typed;
        EXPECT_EQ(rig.h.store->getText(online::kNameKey).value_or(""), c.stored) << c.typed;
        std::vector<Sent> puts;
        for (const auto& s : rig.sent)
            if (s.request.method == "PUT") puts.push_back(s);
        if (c.answer.status == 0) {
            EXPECT_TRUE(puts.empty()) << c.typed;
            continue;
        }
        ASSERT_EQ(puts.size(), 1u) << c.typed;
        EXPECT_EQ(puts[0].request.path, "/api/v1/players/7/name");
        EXPECT_EQ(puts[0].request.token, kToken);
        EXPECT_EQ(json::parse(puts[0].request.body), json({{"name", c.typed}}));
        EXPECT_TRUE(rig.h.store->getText(online::kRenameKey).value_or("").empty()) << "answered: not sent again";
    }
}

TEST(LeaderboardTest, ANamePickedOfflineOrBeforeThereIsAPlayerReachesTheServerLater) {
    // Offline: said so, kept, and sent once the server answers again, by a tap on SAVE this time.
    {
        Rig rig(earlierSession(true, false), "LeaderboardScene");
        bool up = false;
        rig.server->answer = [&](const engine::HttpRequest& q) -> engine::HttpReply {
            if (!up) return {0, "", "connection refused"};
            return q.method == "PUT" ? engine::HttpReply{200, R"({"id": 7, "name": "Night Owl"})", ""} : boards(q);
        };
        rig.run(2);
        rig.frame(tapOn(rig, "nameButton"));
        rig.frame(typed("Night Owl"));
        rig.frame(tapOn(rig, "nameButton"));
        rig.run(3);
        const auto line = [&] { return rig.h.e->findByName("nameLine")->visual->text; };
        EXPECT_EQ(line(), "OFFLINE: NAME SENT LATER");
        EXPECT_EQ(online::shownName(*rig.h.store), "Night Owl");
        up = true;
        for (int f = 0; f < 5 * 60 && line() != "NAME SAVED: Night Owl"; ++f) {
            rig.frame();
            rig.now += 1.0 / 60;
        }
        EXPECT_EQ(line(), "NAME SAVED: Night Owl");
        EXPECT_EQ(rig.h.store->getText(online::kNameKey).value_or(""), "Night Owl");
    }
    // No player yet: the player is made with the picked name. Escape first drops a typed one.
    {
        auto store = std::make_unique<engine::MemoryStore>();
        game::setSwitch(*store, game::Switch::OnlineScores, true);
        Rig rig(std::move(store), "LeaderboardScene");
        bool up = false;
        rig.server->answer = [&](const engine::HttpRequest& q) -> engine::HttpReply {
            if (!up) return {0, "", "connection refused"};
            if (q.path == "/api/v1/players") return {201, R"({"id": 8, "token": ")" + std::string(kToken) + "\"}", ""};
            return boards(q);
        };
        rig.run(2);
        rig.frame(tapOn(rig, "nameButton"));
        rig.frame(typed("Dropped"));
        rig.frame(testing_support::key(engine::Key::Escape));
        EXPECT_FALSE(rig.h.e->textEntry().open);
        EXPECT_EQ(rig.h.e->scene().name, "LeaderboardScene") << "Escape closes the field, not the screen";
        EXPECT_NE(online::shownName(*rig.h.store), "Dropped");
        rig.frame(tapOn(rig, "nameButton"));
        rig.frame(typed("First Name"));
        // The server is back as the name is kept: the player it makes is the first request.
        up = true;
        rig.sent.clear();
        rig.frame(testing_support::key(engine::Key::Enter));
        for (int f = 0; f < 5 * 60 && rig.h.store->getText(online::kTokenKey).value_or("").empty(); ++f) {
            rig.frame();
            rig.now += 1.0 / 60;
        }
        ASSERT_FALSE(rig.sent.empty());
        EXPECT_EQ(rig.sent.front().request.path, "/api/v1/players");
        EXPECT_EQ(json::parse(rig.sent.front().request.body), json({{"name", "First Name"}}));
        EXPECT_EQ(rig.h.store->getText(online::kNameKey).value_or(""), "First Name");
        EXPECT_TRUE(rig.h.store->getText(online::kRenameKey).value_or("").empty());
        for (int f = 0; f < 60; ++f) rig.frame();
        for (const auto& s : rig.sent) EXPECT_NE(s.request.method, "PUT") << "the name went with the player";
    }
}

}  // namespace
