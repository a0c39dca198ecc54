// The leaderboard server end to end: a real process on a loopback port, on the storage engine
// the run names (SQLite, or the PostgreSQL the script started), driven as the game's client
// drives it, with games the test bot played on each ticket's seed.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

#include "server_support.h"

using namespace server_test;

namespace {

const std::vector<std::string> kNoLimits = {"--limit-runs",    "0", "--limit-tickets", "0",
                                            "--limit-players", "0", "--limit-reads",   "0"};

// The fastest Easy steps (35 a second): a bot game of 60 or so steps is old enough to send
// about three seconds after its ticket.
constexpr double kEasyFastest = 35;

class ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new Server(freshDb(), kNoLimits); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static Server& s() { return *server_; }
    static Server* server_;
};
Server* ServerTest::server_ = nullptr;

struct Sent {
    Game game;
    TicketGiven ticket;
    Answer answer;
};

// Takes a ticket, plays it, waits out the wall-clock gate and sends the run.
Sent playAndSend(const Server& s, const Player& p, const std::string& map = "MapEasy", long giveUpAfter = 60,
                 bool daily = false) {
    const auto at = std::chrono::steady_clock::now();
    Sent r;
    r.ticket = takeTicket(s, p, daily);
    r.game = playGame(map, r.ticket.seed, giveUpAfter);
    waitForGate(r.game.steps, map == "MapEasy" ? kEasyFastest : 20, at);
    r.answer = s.post("/api/v1/runs", {{"code", r.game.code}, {"ticket", r.ticket.id}}, p.token);
    return r;
}

// The same game with another claim: its score, its end, or its last steps cut off.
std::string withClaim(const std::string& code, int score, bool over, std::size_t cut = 0) {
    auto r = *game::replay::decode(code).replay;
    r.score = score;
    r.over = over;
    r.steps.resize(r.steps.size() - cut);
    std::erase_if(r.expiries, [&](std::uint32_t e) { return e >= r.steps.size(); });
    return game::replay::encode(r);
}

}  // namespace

TEST_F(ServerTest, aPlayersNameIsThreeToSixteenPlainCharactersAndTheirTokenIsTheirOnlyKey) {
    const struct {
        std::string name;
        int status;
    } cases[] = {
        {"Ann", 201},   {"sixteen_chars-ok", 201}, {"A. Snake 2", 201}, {"ab", 400},       {"seventeen_chars_x", 400},
        {" lead", 400}, {"trail ", 400},           {"semi;colon", 400}, {"<script>", 400}, {"naïve", 400}};
    for (const auto& c : cases) {
        const auto a = s().post("/api/v1/players", {{"name", c.name}});
        EXPECT_EQ(a.status, c.status) << c.name;
        if (a.status == 201) {
            const std::string token = a.body["token"];
            EXPECT_EQ(token.size(), 64u);
            EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
            // The recovery code is the same key, grouped for writing down; either form works.
            EXPECT_EQ(s().post("/api/v1/tickets", json::object(), a.body["recovery"]).status, 201);
        } else {
            EXPECT_FALSE(a.body.value("error", "").empty()) << c.name;
        }
    }
    EXPECT_EQ(s().post("/api/v1/players", json::array({"Ann"})).status, 400);
    EXPECT_EQ(s().post("/api/v1/tickets", json::object(), std::string(64, 'a')).status, 401);
    EXPECT_EQ(s().post("/api/v1/tickets", json::object()).status, 401);
}

TEST_F(ServerTest, aBotGameOnItsTicketIsRankedWithItsScoreAndShowsOnTheBoard) {
    const auto p = newPlayer(s(), "Bottie");
    const auto sent = playAndSend(s(), p);
    ASSERT_EQ(sent.answer.status, 202) << sent.answer.body.dump();
    const auto run = settled(s(), sent.answer.body["id"]);
    ASSERT_EQ(run.body["status"], "ranked") << run.body.dump();
    EXPECT_EQ(run.body["score"], sent.game.score);
    EXPECT_EQ(run.body["board"], "MapEasy-r1");
    EXPECT_GE(run.body["rank"].get<int>(), 1);

    const auto top = s().get("/api/v1/boards/MapEasy-r1/top?limit=100");
    bool listed = false;
    for (const auto& e : top.body["entries"])
        if (e["player"] == p.id) listed = e["score"] == sent.game.score && e["rank"] == run.body["rank"];
    EXPECT_TRUE(listed) << top.body.dump();
    const auto around = s().get("/api/v1/boards/MapEasy-r1/around/" + std::to_string(p.id));
    ASSERT_EQ(around.status, 200);
    const auto bests = s().get("/api/v1/players/" + std::to_string(p.id) + "/bests");
    ASSERT_EQ(bests.body["bests"].size(), 1u);
    EXPECT_EQ(bests.body["bests"][0]["score"], sent.game.score);

    // The ticket played once, and the same game never counts twice, even on a fresh ticket.
    const auto again = s().post("/api/v1/runs", {{"code", sent.game.code}, {"ticket", sent.ticket.id}}, p.token);
    EXPECT_EQ(again.status, 409);
    const auto other = takeTicket(s(), p);
    const auto reused = s().post("/api/v1/runs", {{"code", sent.game.code}, {"ticket", other.id}}, p.token);
    EXPECT_EQ(reused.status, 400);
    EXPECT_NE(reused.body["error"].get<std::string>().find("seed"), std::string::npos);
}

TEST_F(ServerTest, cheapRefusalsAnswerAtOnceWithOneLine) {
    const auto p = newPlayer(s(), "Cheap");
    const auto q = newPlayer(s(), "Other");
    const auto t = takeTicket(s(), p);
    const auto qt = takeTicket(s(), q);
    const Game g = playGame("MapEasy", t.seed, 60);
    const Game fast = playGame("MapEasy", qt.seed, 300);
    const struct {
        const char* what;
        json body;
        std::string token;
        int status;
        const char* says;
    } cases[] = {
        {"no token", {{"code", g.code}, {"ticket", t.id}}, "", 401, "token"},
        {"not a code", {{"code", "not a code"}, {"ticket", t.id}}, p.token, 400, "does not read"},
        {"no ticket", {{"code", g.code}}, p.token, 400, "JSON"},
        {"someone else's ticket", {{"code", g.code}, {"ticket", qt.id}}, p.token, 403, "not this player's"},
        {"an unknown ticket", {{"code", g.code}, {"ticket", 987654321}}, p.token, 403, "not this player's"},
        {"a code longer than any game's", {{"code", std::string(20000, 'A')}, {"ticket", t.id}}, p.token, 413, ""},
        // Played at once: 300 and more steps cannot fit in the second since the ticket.
        {"a game longer than the ticket's age", {{"code", fast.code}, {"ticket", qt.id}}, q.token, 400, "steps take"},
    };
    for (const auto& c : cases) {
        const auto a = s().post("/api/v1/runs", c.body, c.token);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
        const std::string line = a.body.value("error", "");
        EXPECT_FALSE(line.empty()) << c.what;
        EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
        EXPECT_NE(line.find(c.says), std::string::npos) << c.what << ": " << line;
    }
    // A body beyond the cap is refused before it is read.
    const auto huge = s().post("/api/v1/runs", {{"code", std::string(100000, 'A')}, {"ticket", t.id}}, p.token);
    EXPECT_EQ(huge.status, 413);
    // None of them took the ticket: the honest game still counts on it.
    waitForGate(g.steps, kEasyFastest, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    const auto ok = s().post("/api/v1/runs", {{"code", g.code}, {"ticket", t.id}}, p.token);
    EXPECT_EQ(ok.status, 202) << ok.body.dump();
    EXPECT_NE(s().log().find("refused POST /api/v1/runs (403): this ticket is not this player's"), std::string::npos);
}

TEST_F(ServerTest, aRunIsRankedOnlyWhenTheReplayEndsWhereItsCodeClaims) {
    const auto p = newPlayer(s(), "Claimer");
    const auto at = std::chrono::steady_clock::now();
    struct Case {
        const char* what;
        int scoreDelta;
        bool over;
        std::size_t cut;
        const char* status;
        const char* says;
    };
    const Case cases[] = {
        {"honest", 0, true, 0, "ranked", ""},
        {"claims more", 10, true, 0, "refused", "the replay scores"},
        {"claims less", -7, true, 0, "refused", "the replay scores"},
        {"claims it was left, but it died", 0, false, 0, "refused", "ends in a death"},
        {"its last steps cut off", 0, false, 8, "refused", "did not end"},
    };
    std::vector<std::pair<TicketGiven, std::string>> sent;
    long most = 0;
    for (const auto& c : cases) {
        const auto t = takeTicket(s(), p);
        const Game g = playGame("MapEasy", t.seed, 60);
        most = std::max(most, g.steps);
        sent.emplace_back(t, withClaim(g.code, g.score + c.scoreDelta, c.over, c.cut));
    }
    waitForGate(most, kEasyFastest, at);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto a = s().post("/api/v1/runs", {{"code", sent[i].second}, {"ticket", sent[i].first.id}}, p.token);
        ASSERT_EQ(a.status, 202) << cases[i].what << ": " << a.body.dump();
        const auto run = settled(s(), a.body["id"]);
        EXPECT_EQ(run.body["status"], cases[i].status) << cases[i].what << ": " << run.body.dump();
        EXPECT_NE(run.body["reason"].get<std::string>().find(cases[i].says), std::string::npos) << cases[i].what;
    }
}
