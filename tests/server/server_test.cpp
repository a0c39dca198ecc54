// The leaderboard server end to end: a real process on a loopback port, on the storage engine
// the run names (SQLite, or the PostgreSQL the script started), driven as the game's client
// drives it, with games the test bot played on each ticket's seed.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

#include "server/db.h"
#include "server_support.h"

using namespace server_test;

namespace {

// The run's scratch folder (SQLite files, logs, key) goes when the run ends.
class RemoveScratch : public ::testing::Environment {
public:
    // Googletest calls this once, after the last test of the last suite, when the servers that
    // kept their files in the folder have been stopped by their own tests or suites.
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code reports a failure instead of throwing, so a folder that
        // is missing or still held cannot turn a finished run into a crash. The code is dropped on
        // purpose: cleaning up is not one of the tests.
        std::filesystem::remove_all(scratch(), ec);
    }
};
// Registered while statics are initialised, as this file has no main of its own to do it in.
// Googletest takes ownership of the environment, so nothing here deletes it. The variable exists
// to make the call happen, hence maybe_unused.
[[maybe_unused]] const auto* const kRemoveScratch = ::testing::AddGlobalTestEnvironment(new RemoveScratch);

// Every request of a run comes from the one loopback address, so limits counted per address would
// soon refuse tests that are about something else. The list holds flag and value in turn, ready to
// be passed on or extended as command-line arguments.
const std::vector<std::string> kNoLimits = {"--limit-runs",  "0", "--limit-tickets", "0", "--limit-players", "0",
                                            "--limit-reads", "0", "--limit-names",   "0"};

// The fastest Easy steps (35 a second): a bot game of 60 or so steps is old enough to send
// about three seconds after its ticket.
constexpr double kEasyFastest = 35;

// One server and one database serve all the TEST_F tests, because starting a process for each
// would be slow. Players and ranked runs therefore pile up from test to test: a test must look for
// its own player's id and not count on being alone on MapEasy-r1 or on holding a certain rank.
// Tests that need other options or an empty board use TEST and start a Server of their own.
class ServerTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The pointer is static because googletest builds a
    // new fixture object for each test, and the server has to outlive them.
    static void SetUpTestSuite() { server_ = new Server(freshDb(), kNoLimits); }
    static void TearDownTestSuite() {
        delete server_;
        // Cleared so that a repeated run of the suite starts from null and no test can reach the
        // deleted server through s().
        server_ = nullptr;
    }
    static Server& s() { return *server_; }
    static Server* server_;
};
Server* ServerTest::server_ = nullptr;

// Keeps the game and its ticket next to the answer, so that a test can compare the score the
// server worked out with the one played here, or send the same code again.
struct Sent {
    Game game;
    TicketGiven ticket;
    Answer answer;
};

// Takes a ticket, plays it, waits out the wall-clock gate and sends the run.
Sent playAndSend(const Server& s, const Player& p, const std::string& map = "MapEasy", long giveUpAfter = 60,
                 bool daily = false) {
    // The clock is read before the ticket is asked for, so the time spent playing the game counts
    // towards the wait and is not added to it.
    const auto at = std::chrono::steady_clock::now();
    Sent r;
    r.ticket = takeTicket(s, p, daily);
    r.game = playGame(map, r.ticket.seed, giveUpAfter);
    // The second argument is a step rate, and a lower one means a longer wait: 70 steps take 2
    // seconds at 35 a second and 3.5 seconds at 20. The slower figure serves the maps other than
    // MapEasy.
    waitForGate(r.game.steps, map == "MapEasy" ? kEasyFastest : 20, at);
    r.answer = s.post("/api/v1/runs", {{"code", r.game.code}, {"ticket", r.ticket.id}}, p.token);
    return r;
}

// The same game with another claim: its score, its end, or its last steps cut off.
std::string withClaim(const std::string& code, int score, bool over, std::size_t cut = 0) {
    // Takes the replay out of its optional without a check, so the code must be one that decodes,
    // such as one playGame has just made.
    auto r = *game::replay::decode(code).replay;
    r.score = score;
    r.over = over;
    // The cut must not exceed the number of steps: the subtraction is unsigned and would wrap to a
    // huge size.
    r.steps.resize(r.steps.size() - cut);
    // Expiries are indexes into the steps, so those at or beyond the new end must go with the
    // steps they point at. With 70 steps and a cut of 8, 62 remain: an expiry at 61 stays and one
    // at 62 is dropped.
    std::erase_if(r.expiries, [&](std::uint32_t e) { return e >= r.steps.size(); });
    // Encoding afresh gives a code that still reads properly, so a refusal comes from what it
    // claims and not from damage to the text.
    return game::replay::encode(r);
}

}  // namespace

TEST_F(ServerTest, aPlayersNameIsThreeToSixteenPlainCharactersAndTheirTokenIsTheirOnlyKey) {
    // The lengths sit on both sides of the bounds: 2 and 3 characters, 16 and 17. The other rows
    // show that a dot, a space inside, an underscore and a hyphen pass, while a space at either
    // end, punctuation such as a semicolon or angle brackets, and a letter outside ASCII do not.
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
            // 64 hexadecimal digits at 4 bits each make a key of 256 bits. The next check allows
            // lower case alone, so the form is fixed and not just the length.
            EXPECT_EQ(token.size(), 64u);
            EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
            // The recovery code is the same key, grouped for writing down; either form works.
            EXPECT_EQ(s().post("/api/v1/tickets", json::object(), a.body["recovery"]).status, 201);
        } else {
            EXPECT_FALSE(a.body.value("error", "").empty()) << c.name;
        }
    }
    // An array is valid JSON but not an object with a name in it. It must get the same plain 400
    // as a bad name and not upset the server.
    EXPECT_EQ(s().post("/api/v1/players", json::array({"Ann"})).status, 400);
    // This token has the right length and alphabet, so the 401 can only come from looking it up
    // and finding no player. The line below sends none at all.
    EXPECT_EQ(s().post("/api/v1/tickets", json::object(), std::string(64, 'a')).status, 401);
    EXPECT_EQ(s().post("/api/v1/tickets", json::object()).status, 401);
}

TEST_F(ServerTest, aBotGameOnItsTicketIsRankedWithItsScoreAndShowsOnTheBoard) {
    const auto p = newPlayer(s(), "Bottie");
    const auto sent = playAndSend(s(), p);
    // An ASSERT and not an EXPECT: a refusal has no id in its body, and reading a missing key from
    // a const json object is undefined, so the test has to stop here and print what the server
    // said.
    ASSERT_EQ(sent.answer.status, 202) << sent.answer.body.dump();
    // The 202 says only that the run was taken into the queue. Its verdict, board and rank come
    // later from the verifier, so the test waits for the run to settle before it looks at them.
    const auto run = settled(s(), sent.answer.body["id"]);
    ASSERT_EQ(run.body["status"], "ranked") << run.body.dump();
    EXPECT_EQ(run.body["score"], sent.game.score);
    EXPECT_EQ(run.body["board"], "MapEasy-r1");
    EXPECT_GE(run.body["rank"].get<int>(), 1);

    // The board is shared with the suite's other tests, so a long page is asked for: this player
    // may well be far from the top.
    const auto top = s().get("/api/v1/boards/MapEasy-r1/top?limit=100");
    // Stays false if the player is missing, and also if the entry disagrees with the game's score
    // or with the rank the run itself reported. Tests run one after another, so no other run is
    // ranked between the two reads.
    bool listed = false;
    for (const auto& e : top.body["entries"])
        if (e["player"] == p.id) listed = e["score"] == sent.game.score && e["rank"] == run.body["rank"];
    EXPECT_TRUE(listed) << top.body.dump();
    const auto around = s().get("/api/v1/boards/MapEasy-r1/around/" + std::to_string(p.id));
    ASSERT_EQ(around.status, 200);
    const auto bests = s().get("/api/v1/players/" + std::to_string(p.id) + "/bests");
    ASSERT_EQ(bests.body["bests"].size(), 1u);
    EXPECT_EQ(bests.body["bests"][0]["score"], sent.game.score);

    // The same game never counts twice, even on a fresh ticket.
    const auto other = takeTicket(s(), p);
    // The code carries the seed it was played on, and the new ticket was given another one. The
    // mismatch is found when the run is posted, hence a 400 at once and not a run that is refused
    // later.
    const auto reused = s().post("/api/v1/runs", {{"code", sent.game.code}, {"ticket", other.id}}, p.token);
    EXPECT_EQ(reused.status, 400);
    EXPECT_NE(reused.body["error"].get<std::string>().find("seed"), std::string::npos);
}

TEST_F(ServerTest, aRunSentAgainOnItsTicketIsToldItsFirstIdAndAnotherGameOnItIsRefused) {
    const auto p = newPlayer(s(), "Resender");
    const auto sent = playAndSend(s(), p);
    ASSERT_EQ(sent.answer.status, 202) << sent.answer.body.dump();
    const auto id = sent.answer.body["id"].get<std::int64_t>();
    const json same{{"code", sent.game.code}, {"ticket", sent.ticket.id}};
    // Sent again as a client does that never saw the answer: while queued, and once ranked.
    const auto resent = s().post("/api/v1/runs", same, p.token);
    EXPECT_EQ(resent.status, 202) << resent.body.dump();
    // The whole body is compared, here and again once the run is ranked. The answer to a send must
    // therefore hold nothing that changes as the run moves on from the queue.
    EXPECT_EQ(resent.body, sent.answer.body);
    ASSERT_EQ(settled(s(), id).body["status"], "ranked");
    EXPECT_EQ(s().post("/api/v1/runs", same, p.token).body, sent.answer.body);
    // Another game on the used ticket, or the same run sent by another player, is refused.
    const auto other =
        s().post("/api/v1/runs",
                 {{"code", withClaim(sent.game.code, sent.game.score + 1, true)}, {"ticket", sent.ticket.id}}, p.token);
    // The altered claim leaves the seed alone, so this code does fit the ticket. What refuses it
    // is that the ticket already holds a different run: 409, not the 400 of a wrong seed.
    EXPECT_EQ(other.status, 409);
    EXPECT_NE(other.body.value("error", "").find("another game"), std::string::npos) << other.body.dump();
    // The stranger sends exactly what was accepted before, yet learns nothing of the first id:
    // whose ticket it is matters even when the run is a repeat.
    EXPECT_EQ(s().post("/api/v1/runs", same, newPlayer(s(), "Stranger").token).status, 403);
    // The run counted once: one entry, one best.
    const auto bests = s().get("/api/v1/players/" + std::to_string(p.id) + "/bests");
    ASSERT_EQ(bests.body["bests"].size(), 1u);
    EXPECT_EQ(bests.body["bests"][0]["score"], sent.game.score);

    // Two sends of one run at once: whichever is accepted, both are told its id.
    const auto q = newPlayer(s(), "Twice");
    const auto at = std::chrono::steady_clock::now();
    const auto t = takeTicket(s(), q);
    const Game g = playGame("MapEasy", t.seed, 60);
    waitForGate(g.steps, kEasyFastest, at);
    const json run{{"code", g.code}, {"ticket", t.id}};
    // The async policy forces a thread of its own. Without it the library may put the call off
    // until get(), and the two sends would follow each other instead of racing. The captured
    // references stay valid because the future is waited for within this test.
    auto first = std::async(std::launch::async, [&] { return s().post("/api/v1/runs", run, q.token); });
    const auto second = s().post("/api/v1/runs", run, q.token);
    const auto one = first.get();
    EXPECT_EQ(one.status, 202) << one.body.dump();
    EXPECT_EQ(second.status, 202) << second.body.dump();
    // Equal bodies mean equal ids: the send that lost the race was answered with the winner's run,
    // neither refused nor given a second row.
    EXPECT_EQ(one.body, second.body);
    EXPECT_EQ(settled(s(), one.body["id"]).body["status"], "ranked");
}

TEST_F(ServerTest, aPlayerRenamesThemselvesAndEveryBoardShowsTheNewName) {
    const auto p = newPlayer(s(), "Oldname");
    const auto q = newPlayer(s(), "Bystander");
    const auto sent = playAndSend(s(), p);
    ASSERT_EQ(sent.answer.status, 202);
    ASSERT_EQ(settled(s(), sent.answer.body["id"]).body["status"], "ranked");
    const std::string path = "/api/v1/players/" + std::to_string(p.id) + "/name";
    const std::string top = "/api/v1/boards/MapEasy-r1/top?limit=100";
    // Returns an empty string when the player is not on the page, so a missing entry fails the
    // comparison with a readable message.
    const auto nameOnTop = [&] {
        const auto page = s().get(top);
        for (const auto& e : page.body["entries"])
            if (e["player"] == p.id) return e["name"].get<std::string>();
        return std::string();
    };
    // Reading the page before the rename is what gives the later check its force: a server that
    // went on answering from the page it kept would still show the old name there.
    ASSERT_EQ(nameOnTop(), "Oldname");  // the page is kept in memory from here on
    // Each row is wrong in one way only. The rows about tokens carry a name that would be
    // accepted, and the rows about names carry the owner's token, so the status shows which check
    // answered.
    const struct {
        const char* what;
        json body;
        std::string token;
        int status;
    } refused[] = {
        {"no token", {{"name", "Newname"}}, "", 401},
        {"an unknown token", {{"name", "Newname"}}, std::string(64, 'b'), 401},
        {"another player's token", {{"name", "Newname"}}, q.token, 403},
        {"too short", {{"name", "ab"}}, p.token, 400},
        {"too long", {{"name", "seventeen_chars_x"}}, p.token, 400},
        {"not the plain set", {{"name", "semi;colon"}}, p.token, 400},
        {"a leading space", {{"name", " lead"}}, p.token, 400},
        {"no name", {{"nom", "Newname"}}, p.token, 400},
    };
    for (const auto& c : refused) {
        const auto a = s().call("PUT", path, c.body, c.token);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
        const std::string line = a.body.value("error", "");
        EXPECT_FALSE(line.empty()) << c.what;
        EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
    }
    // Read after all the refusals: an error status alone would not show that nothing had been
    // written first.
    EXPECT_EQ(nameOnTop(), "Oldname");
    const auto renamed = s().call("PUT", path, {{"name", "New name_2"}}, p.token);
    ASSERT_EQ(renamed.status, 200) << renamed.body.dump();
    // The extra parentheses keep the comma between the braced pairs from being read by the
    // preprocessor as a separator of the macro's arguments.
    EXPECT_EQ(renamed.body, (json{{"id", p.id}, {"name", "New name_2"}}));
    EXPECT_EQ(nameOnTop(), "New name_2");
    EXPECT_EQ(s().get("/api/v1/players/" + std::to_string(p.id) + "/bests").body["name"], "New name_2");
    const auto around = s().get("/api/v1/boards/MapEasy-r1/around/" + std::to_string(p.id));
    bool shown = false;
    for (const auto& e : around.body["entries"]) shown = shown || (e["player"] == p.id && e["name"] == "New name_2");
    EXPECT_TRUE(shown) << around.body.dump();
    // The bystander's token was used on this player's path above, so this also shows that the
    // attempt did not rename the bystander instead.
    EXPECT_EQ(s().get("/api/v1/players/" + std::to_string(q.id) + "/bests").body["name"], "Bystander");
}

TEST_F(ServerTest, cheapRefusalsAnswerAtOnceWithOneLine) {
    const auto p = newPlayer(s(), "Cheap");
    const auto q = newPlayer(s(), "Other");
    const auto t = takeTicket(s(), p);
    const auto qt = takeTicket(s(), q);
    const Game g = playGame("MapEasy", t.seed, 60);
    // Played on the other player's ticket with a much later giving up, to get a game too long for
    // a ticket only moments old. The shorter game above is kept for the honest send at the end.
    const Game fast = playGame("MapEasy", qt.seed, 300);
    // Some rows also settle the order of the checks. The other player's ticket comes with a code
    // played on a different seed, yet the answer is 403: the owner is checked before the seed. The
    // code of 20,000 characters is refused for its own length, well under the body of 100,000 sent
    // further down.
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
        // The row with an empty text passes here whatever the line says, since find of an empty
        // string gives 0 and not npos. For that row the status and the single non-empty line are
        // what is checked.
        EXPECT_NE(line.find(c.says), std::string::npos) << c.what << ": " << line;
    }
    // A body beyond the cap is refused before it is read.
    const auto huge = s().post("/api/v1/runs", {{"code", std::string(100000, 'A')}, {"ticket", t.id}}, p.token);
    EXPECT_EQ(huge.status, 413);
    // None of them took the ticket: the honest game still counts on it.
    waitForGate(g.steps, kEasyFastest, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    const auto ok = s().post("/api/v1/runs", {{"code", g.code}, {"ticket", t.id}}, p.token);
    EXPECT_EQ(ok.status, 202) << ok.body.dump();
    // The operator's side of a refusal: the log has to name the method, the path, the status and
    // the same reason the client was given.
    EXPECT_NE(s().log().find("refused POST /api/v1/runs (403): this ticket is not this player's"), std::string::npos);
}

TEST_F(ServerTest, aRunIsRankedOnlyWhenTheReplayEndsWhereItsCodeClaims) {
    const auto p = newPlayer(s(), "Claimer");
    const auto at = std::chrono::steady_clock::now();
    // One way of bending an honest game: what to add to its score, whether it claims to have ended
    // in death, and how many steps to cut. The last two fields are the status the run must settle
    // to and a part of the reason given.
    struct Case {
        const char* what;
        int scoreDelta;
        bool over;
        std::size_t cut;
        const char* status;
        const char* says;
    };
    // The score must match exactly, so claiming 7 too few is refused like claiming 10 too many.
    // The last two rows both say the game did not end in death: in one the moves do end it, and in
    // the other, with 8 steps gone, the snake is still alive when they run out. Neither is ranked.
    const Case cases[] = {
        {"honest", 0, true, 0, "ranked", ""},
        {"claims more", 10, true, 0, "refused", "its moves reach"},
        {"claims less", -7, true, 0, "refused", "its moves reach"},
        {"claims it was left, but it died", 0, false, 0, "refused", "its moves end it"},
        {"its last steps cut off", 0, false, 8, "refused", "did not end"},
    };
    std::vector<std::pair<TicketGiven, std::string>> sent;
    long most = 0;
    for (const auto& c : cases) {
        const auto t = takeTicket(s(), p);
        const Game g = playGame("MapEasy", t.seed, 60);
        // The games are all made first and then waited for together, up to the age the longest one
        // needs. Waiting for each in turn would add the five waits up.
        most = std::max(most, g.steps);
        sent.emplace_back(t, withClaim(g.code, g.score + c.scoreDelta, c.over, c.cut));
    }
    waitForGate(most, kEasyFastest, at);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto a = s().post("/api/v1/runs", {{"code", sent[i].second}, {"ticket", sent[i].first.id}}, p.token);
        // False claims are accepted here too. Posting makes only the cheap checks, and the moves
        // are replayed later by a verifier, so each verdict has to be read from the settled run.
        ASSERT_EQ(a.status, 202) << cases[i].what << ": " << a.body.dump();
        const auto run = settled(s(), a.body["id"]);
        EXPECT_EQ(run.body["status"], cases[i].status) << cases[i].what << ": " << run.body.dump();
        // The reason is read as a string for the ranked run as well, so the server must send the
        // field, if only empty. The honest row's empty text matches anything.
        EXPECT_NE(run.body["reason"].get<std::string>().find(cases[i].says), std::string::npos) << cases[i].what;
    }
}

namespace {

// Tickets taken and games played for each, all old enough to send once this returns.
std::vector<std::pair<TicketGiven, Game>> readyRuns(const Server& s, const Player& p, int n, long giveUpAfter = 60,
                                                    bool waitGate = true) {
    // Taken before the first ticket, so one wait serves the whole batch: the playing time counts
    // towards it, and the longest game sets its length.
    const auto at = std::chrono::steady_clock::now();
    std::vector<std::pair<TicketGiven, Game>> runs;
    long most = 0;
    for (int i = 0; i < n; ++i) {
        const auto t = takeTicket(s, p);
        runs.emplace_back(t, playGame("MapEasy", t.seed, giveUpAfter));
        most = std::max(most, runs.back().second.steps);
    }
    // Left out for a server started with a clock slack wide enough to take games at once.
    if (waitGate) waitForGate(most, kEasyFastest, at);
    return runs;
}

// A ticket and the game played on its seed travel as a pair, because a code sent with any other
// ticket of the batch would be refused for its seed.
Answer send(const Server& s, const Player& p, const std::pair<TicketGiven, Game>& run) {
    return s.post("/api/v1/runs", {{"code", run.second.code}, {"ticket", run.first.id}}, p.token);
}

}  // namespace

TEST(ServerQueue, aFullQueueAnswers503WithRetryAfterAndEveryAcceptedRunEnds) {
    Server s(freshDb(),
             {"--verifiers", "1", "--queue", "1", "--limit-runs", "0", "--limit-tickets", "0", "--limit-reads", "0"});
    const auto p = newPlayer(s, "Flood");
    std::vector<std::int64_t> accepted;
    int busy = 0;
    // Twelve at once on one verifier with one place: some must wait their turn, and are told.
    for (int round = 0; round < 4 && busy == 0; ++round) {
        // Each round needs new tickets, since those of the round before may already hold a run.
        // Whether a send meets a full queue is a matter of timing, so up to four rounds are tried,
        // stopping after the first with a refusal.
        const auto runs = readyRuns(s, p, 12);
        // Declared after the runs, so it is destroyed before them. A future made by std::async
        // waits for its thread when it goes, so even if an ASSERT leaves early, no thread is left
        // reading a run that is gone.
        std::vector<std::future<Answer>> answers;
        for (const auto& r : runs) answers.push_back(std::async(std::launch::async, [&] { return send(s, p, r); }));
        for (auto& f : answers) {
            const Answer a = f.get();
            if (a.status == 202) {
                accepted.push_back(a.body["id"]);
            } else {
                // Under load 503 is the one refusal allowed; anything else would mean that
                // pressure breaks some other check.
                ASSERT_EQ(a.status, 503) << a.body.dump();
                EXPECT_FALSE(a.retryAfter.empty());
                EXPECT_GE(std::stoi(a.retryAfter), 1);
                ++busy;
            }
        }
    }
    EXPECT_GT(busy, 0);
    EXPECT_FALSE(accepted.empty());
    // The promise behind a 202: a run once accepted is never dropped, however crowded the queue
    // was at the time.
    for (const auto id : accepted) EXPECT_EQ(settled(s, id).body["status"], "ranked") << id;
    // Reads answer while the queue is full: the health line says how full.
    EXPECT_EQ(s.get("/api/v1/health").body["capacity"], 1);
}

TEST(ServerQueue, runsAcceptedBeforeAStopAreVerifiedAfterTheRestart) {
    // Named outside the block so that the second server opens the same database. The ids and the
    // player are kept outside for the same reason, since the first server is gone when the block
    // ends.
    const std::string db = freshDb();
    const std::vector<std::string> args = {"--verifiers",     "1", "--queue",       "64", "--limit-runs", "0",
                                           "--limit-tickets", "0", "--limit-reads", "0"};
    std::vector<std::int64_t> accepted;
    Player p;
    {
        Server s(db, args);
        p = newPlayer(s, "Restart");
        const auto runs = readyRuns(s, p, 10);
        for (const auto& r : runs) {
            const auto a = send(s, p, r);
            ASSERT_EQ(a.status, 202);
            accepted.push_back(a.body["id"]);
        }
        // An exit status of 0 means the server ended in order with work still waiting. The queued
        // runs have to be in the database by then, as nothing else links the two processes.
        EXPECT_EQ(s.stop(), 0);  // at once: some runs are still queued
    }
    Server again(db, args);
    for (const auto id : accepted) EXPECT_EQ(settled(again, id).body["status"], "ranked") << id;
}

TEST(ServerScale, runsLeftQueuedByAServerThatDiedAreTakenUpByAnotherStillRunning) {
    const std::string db = freshDb();
    // Long games sent at once (the wall-clock gate widened for them), so that the one verifier
    // of the server that dies still has most of them queued when it goes.
    const std::vector<std::string> args = {
        "--verifiers",       "1", "--limit-runs",  "0",      "--limit-tickets", "0",   "--limit-reads", "0",
        "--requeue-seconds", "2", "--clock-slack", "100000", "--queue",         "4096"};
    // Started before the backlog is written and before the other server, so it cannot find the
    // runs at its own start: it has to take them up while it is already running. The interval of 2
    // seconds in the arguments keeps that wait short.
    Server survivor(db, args);
    const auto p = newPlayer(survivor, "Doomed");
    // Later giving up makes longer games and so slower replays. The wait is skipped because the
    // slack in the arguments lets games in long before their steps could have been played.
    const auto runs = readyRuns(survivor, p, 12, 3000, false);
    // A backlog the doomed server takes up when it starts, ahead of the runs sent to it: codes
    // that do not read, each refused at once but each a write, so that its one verifier is
    // still busy with them when it dies (a verifier alone is far quicker than the sending).
    {
        // A direct connection to the test's database, held in a block so that it is closed before
        // the doomed server starts.
        auto d = server::openDb(db, 1, 1);
        // The recursive part counts from 1 to 3000 and each number becomes one queued row, with a
        // ticket number and a hash that no other row of the backlog has: for n = 3 they are -3 and
        // 'backlog3'. Both engines accept this form, so the test needs no loop of single inserts.
        d->writer()->query(
            "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 3000)"
            " INSERT INTO runs (player, ticket, board, code, code_hash, status, created)"
            " SELECT $1, -n, 'MapEasy-r1', 'not a code', 'backlog' || n, 'queued', $2 FROM k",
            {p.id, static_cast<std::int64_t>(std::time(nullptr))});
    }
    Server doomed(db, args);
    std::vector<std::future<Answer>> answers;
    for (const auto& r : runs) answers.push_back(std::async(std::launch::async, [&] { return send(doomed, p, r); }));
    std::vector<std::int64_t> accepted;
    for (auto& f : answers) {
        const auto a = f.get();
        ASSERT_EQ(a.status, 202);
        accepted.push_back(a.body["id"]);
    }
    // An abrupt end: the process gets no chance to finish its queue or hand it over, unlike stop()
    // in the restart test. What survives is what was already written to the database.
    doomed.kill9();
    int leftQueued = 0;
    // Asked of the survivor, which sees the other server's runs only through the shared database.
    // Each comparison adds 0 or 1 to the count.
    for (const auto id : accepted)
        leftQueued += survivor.get("/api/v1/runs/" + std::to_string(id)).body["status"] == "queued";
    EXPECT_GT(leftQueued, 0);  // else this test would show nothing
    for (const auto id : accepted) EXPECT_EQ(settled(survivor, id).body["status"], "ranked") << id;
}

TEST(ServerScale, twoServersOnOneDatabaseRankTheSameRunsTheSame) {
    const std::string db = freshDb();
    Server a(db, kNoLimits), b(db, kNoLimits);
    const Server* servers[] = {&a, &b};
    std::vector<Player> players;
    std::vector<std::int64_t> runs;
    const auto at = std::chrono::steady_clock::now();
    // The first field is the index of the server that made the player and will be sent the run.
    // The rest is what the send needs once the wait is over.
    std::vector<std::tuple<int, Player, TicketGiven, Game>> ready;
    long most = 0;
    for (int i = 0; i < 8; ++i) {
        // A player made on one server takes tickets on the other and sends to the first.
        const Player p = newPlayer(*servers[i % 2], "Two" + std::to_string(i));
        // For i = 3 the player is made on b, the ticket is taken on a and the run goes to b. So a
        // token and a ticket issued by one process must at once be good at the other, which leaves
        // no room for keeping them in memory alone.
        const auto t = takeTicket(*servers[(i + 1) % 2], p);
        ready.emplace_back(i % 2, p, t, playGame(i % 3 ? "MapEasy" : "MapHard", t.seed, 60));
        most = std::max(most, std::get<3>(ready.back()).steps);
    }
    // Both maps are in the batch (i = 0, 3 and 6 play MapHard, the other five MapEasy), so the
    // longest game is waited for at the slower rate of 20.
    waitForGate(most, 20, at);
    for (const auto& [which, p, t, g] : ready) {
        const auto sent = servers[which]->post("/api/v1/runs", {{"code", g.code}, {"ticket", t.id}}, p.token);
        ASSERT_EQ(sent.status, 202) << sent.body.dump();
        runs.push_back(sent.body["id"]);
    }
    // Only a is asked, although half of the runs were sent to b: the verdict has to be readable
    // from either server.
    for (const auto id : runs) EXPECT_EQ(settled(a, id).body["status"], "ranked");
    for (const auto id : runs)
        EXPECT_EQ(a.get("/api/v1/runs/" + std::to_string(id)).body, b.get("/api/v1/runs/" + std::to_string(id)).body);
    for (const char* board : {"MapEasy-r1", "MapHard-r1"}) {
        const auto ta = a.get(std::string("/api/v1/boards/") + board + "/top"),
                   tb = b.get(std::string("/api/v1/boards/") + board + "/top");
        EXPECT_FALSE(ta.body["entries"].empty()) << board;
        // All eight runs have settled, so nothing moves between the two reads and the pages can be
        // compared whole, order and ranks included.
        EXPECT_EQ(ta.body, tb.body) << board;
    }
}

TEST(ServerScale, aFirstPageKeptByOneServerShowsAnotherServersRunWithinItsBound) {
    const std::string db = freshDb();
    auto args = kNoLimits;
    args.insert(args.end(), {"--page-trust-ms", "300"});
    // Only a gets the bound of 300 ms, because a is the one whose kept page goes stale. The run is
    // sent to b, so a never handles the change itself.
    Server a(db, args), b(db, kNoLimits);
    const std::string top = "/api/v1/boards/MapEasy-r1/top";
    // Kept by a from its first answer: the board is empty yet.
    EXPECT_EQ(a.get(top).body["of"], 0);
    const auto p = newPlayer(b, "Elsewhere");
    const auto sent = playAndSend(b, p);
    ASSERT_EQ(sent.answer.status, 202);
    ASSERT_EQ(settled(b, sent.answer.body["id"]).body["status"], "ranked");
    // Ranked by b alone; a checks its kept page against the board once its bound has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto seen = a.get(top);
    EXPECT_EQ(seen.body, b.get(top).body);
    // The database is this test's own, so exactly one entry is expected: the run that a did not
    // rank.
    ASSERT_EQ(seen.body["entries"].size(), 1u);
    EXPECT_EQ(seen.body["entries"][0]["player"], p.id);
}

TEST_F(ServerTest, theAdminHidesAPlayerFromEveryBoardAndRestoresThem) {
    const auto p = newPlayer(s(), "Hideme");
    const auto sent = playAndSend(s(), p);
    ASSERT_EQ(sent.answer.status, 202);
    ASSERT_EQ(settled(s(), sent.answer.body["id"]).body["status"], "ranked");
    const std::string around = "/api/v1/boards/MapEasy-r1/around/" + std::to_string(p.id);
    const auto before = s().get(around);
    ASSERT_EQ(before.status, 200);
    // Runs the server's own binary as a separate process on the same database, as an operator
    // would. The single quotes keep the database's name one argument to the shell, and a result of
    // 0 means that the command succeeded.
    const auto admin = [&](const char* what) {
        const std::string cmd = std::string(SNAKE_SERVER_BINARY) + " admin " + what + " " + std::to_string(p.id) +
                                " --db '" + s().db() + "' >/dev/null";
        return std::system(cmd.c_str());
    };
    // The command is another process: a first page the server keeps shows its change once the
    // server's bound for checking kept pages (100 ms at most) has passed.
    const auto pastTheBound = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
    ASSERT_EQ(admin("hide"), 0);
    pastTheBound();
    EXPECT_EQ(s().get(around).status, 404);
    const auto top = s().get("/api/v1/boards/MapEasy-r1/top?limit=100");
    for (const auto& e : top.body["entries"]) EXPECT_NE(e["player"], p.id);
    // Hiding is not deleting: the player's page is still there to be read, but with no bests on
    // it.
    EXPECT_TRUE(s().get("/api/v1/players/" + std::to_string(p.id) + "/bests").body["bests"].empty());
    ASSERT_EQ(admin("restore"), 0);
    pastTheBound();
    // The whole answer must be as it was before, so the score, the rank and the neighbours all
    // come back. This relies on no other run being ranked in the meantime.
    EXPECT_EQ(s().get(around).body, before.body);
    bool back = false;
    const auto after = s().get("/api/v1/boards/MapEasy-r1/top?limit=100");
    for (const auto& e : after.body["entries"]) back = back || e["player"] == p.id;
    EXPECT_TRUE(back);
    // A player that is not there is the command's failure, said on its error stream.
    const std::string none =
        std::string(SNAKE_SERVER_BINARY) + " admin hide 99999999 --db '" + s().db() + "' 2>/dev/null";
    EXPECT_NE(std::system(none.c_str()), 0);
}

TEST_F(ServerTest, aPlayerDeletesEveryRowOfTheirsAndNobodyElseCan) {
    const auto p = newPlayer(s(), "Leaver");
    const auto q = newPlayer(s(), "Stayer");
    const auto sent = playAndSend(s(), p);
    ASSERT_EQ(sent.answer.status, 202);
    const auto id = sent.answer.body["id"].get<std::int64_t>();
    ASSERT_EQ(settled(s(), id).body["status"], "ranked");
    const std::string mine = "/api/v1/players/" + std::to_string(p.id);
    // The two refused attempts come first. The owner's own request then succeeds, which it could
    // not if either of them had already removed the player.
    EXPECT_EQ(s().call("DELETE", mine, nullptr, q.token).status, 403);
    EXPECT_EQ(s().call("DELETE", mine).status, 401);
    EXPECT_EQ(s().call("DELETE", mine, nullptr, p.token).status, 200);
    EXPECT_EQ(s().get(mine + "/bests").status, 404);
    EXPECT_EQ(s().get("/api/v1/runs/" + std::to_string(id)).status, 404);
    EXPECT_EQ(s().get("/api/v1/boards/MapEasy-r1/around/" + std::to_string(p.id)).status, 404);
    // Their token is gone with them.
    EXPECT_EQ(s().post("/api/v1/tickets", json::object(), p.token).status, 401);
    // The other player's token still opens a ticket: the deletion reached one player's rows and no
    // further.
    EXPECT_EQ(s().post("/api/v1/tickets", json::object(), q.token).status, 201);
}

TEST(ServerLimits, eachKindOfRequestHasItsOwnLimitPerPlayerAndAddress) {
    // Five a minute, in a burst of five: the sixth is refused with the wait, the others pass.
    Server s(freshDb(), {"--limit-players", "5", "--limit-tickets", "5", "--limit-reads", "80", "--limit-names", "5"});
    std::vector<Player> made;
    // These five use up the burst for new players, and they are needed later too, as separate
    // players who all share one address.
    for (int i = 0; i < 5; ++i) made.push_back(newPlayer(s, "Lim" + std::to_string(i)));
    const auto sixth = s.post("/api/v1/players", {{"name", "LimX"}});
    EXPECT_EQ(sixth.status, 429);
    EXPECT_GE(std::stoi(sixth.retryAfter), 1);
    // Tickets: per player and per address; two players from one address share the address's.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.post("/api/v1/tickets", json::object(), made[i % 2].token).status, 201);
    // The five tickets above went to the first two players, three and two each, so neither reached
    // five alone. This third player has taken none, and the refusal can only come from the
    // address's count.
    EXPECT_EQ(s.post("/api/v1/tickets", json::object(), made[2].token).status, 429);
    // New names: the same, a write of their own.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.call("PUT", "/api/v1/players/" + std::to_string(made[i].id) + "/name",
                         {{"name", "Renamed" + std::to_string(i)}}, made[i].token)
                      .status,
                  200);
    // This player has been renamed just once, so it is again the address that is over its limit,
    // with five renames from five players.
    EXPECT_EQ(
        s.call("PUT", "/api/v1/players/" + std::to_string(made[0].id) + "/name", {{"name", "Again"}}, made[0].token)
            .status,
        429);
    // Reads have a larger allowance of their own (a burst of a quarter of a minute's), untouched
    // by the others.
    int ok = 0, limited = 0;
    // A limit of 80 a minute gives a burst of 20, so 25 reads in a row split into 20 answered and
    // 5 refused. The loop must run quickly for this to hold: 80 a minute averages one read every
    // 0.75 seconds.
    for (int i = 0; i < 25; ++i) (s.get("/api/v1/daily").status == 200 ? ok : limited)++;
    EXPECT_EQ(ok, 20);
    EXPECT_EQ(limited, 5);
    EXPECT_NE(s.log().find("(429): too many"), std::string::npos);
}

TEST_F(ServerTest, theDailyHandsEveryPlayerTheDaysSeedAndRanksItsMapOnItsOwnBoard) {
    const auto d = s().get("/api/v1/daily");
    ASSERT_EQ(d.status, 200);
    // The map and the board change with the day, so the test asks for them and works on any date.
    const std::string map = d.body["map"], board = d.body["board"];
    EXPECT_EQ(d.body["rules"], 1);
    EXPECT_GT(d.body["ends"].get<std::int64_t>(), std::time(nullptr));
    EXPECT_LE(d.body["ends"].get<std::int64_t>(), std::time(nullptr) + 86400);
    const auto p = newPlayer(s(), "Daily1"), q = newPlayer(s(), "Daily2");
    const auto at = std::chrono::steady_clock::now();
    const auto tp = takeTicket(s(), p, true), tq = takeTicket(s(), q, true), free = takeTicket(s(), q);
    EXPECT_EQ(tp.seed, tq.seed);
    EXPECT_NE(tp.seed, free.seed);
    // A daily ticket lasts until the day's end and not for the usual ticket's time, so that a game
    // cannot be sent to a day that is over.
    EXPECT_EQ(tp.expires, d.body["ends"]);
    const Game g = playGame(map, tp.seed, 60);
    // Picks a map that is sure not to be today's, whichever that is.
    const std::string otherMap = map == "MapEasy" ? "MapHard" : "MapEasy";
    // Played on the daily ticket's own seed, so that the map is the only thing wrong with this run
    // and the refusal below must be about it.
    const Game wrongMap = playGame(otherMap, tq.seed, 60);
    waitForGate(std::max(g.steps, wrongMap.steps), 20, at);
    const auto a = s().post("/api/v1/runs", {{"code", g.code}, {"ticket", tp.id}}, p.token);
    ASSERT_EQ(a.status, 202) << a.body.dump();
    const auto run = settled(s(), a.body["id"]);
    EXPECT_EQ(run.body["status"], "ranked");
    EXPECT_EQ(run.body["board"], board);
    const auto w = s().post("/api/v1/runs", {{"code", wrongMap.code}, {"ticket", tq.id}}, q.token);
    EXPECT_EQ(w.status, 400);
    EXPECT_NE(w.body["error"].get<std::string>().find("this daily is played on " + map), std::string::npos);
    const auto top = s().get("/api/v1/boards/" + board + "/top");
    // Exactly one entry, though the server is shared: this is the suite's one test that gets a
    // classic run ranked on the daily's board. Another test doing so would break this count.
    ASSERT_EQ(top.body["entries"].size(), 1u);
    EXPECT_EQ(top.body["entries"][0]["player"], p.id);
}

TEST(ServerTickets, aTicketPastItsTimeIsRefused) {
    Server s(freshDb(), {"--ticket-seconds", "2", "--limit-tickets", "0", "--limit-runs", "0"});
    const auto p = newPlayer(s, "Expiry");
    const auto t = takeTicket(s, p);
    // Dead on its first steps: a game short enough for any ticket's age.
    const Game g = playGame("MapHard", t.seed, 0);
    // At 20 steps a second, 20 steps need one second, and the ticket will be 2.1 seconds old. The
    // game is then slow enough, and the refusal below can only be for the ticket's age.
    ASSERT_LE(g.steps, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const auto a = s.post("/api/v1/runs", {{"code", g.code}, {"ticket", t.id}}, p.token);
    EXPECT_EQ(a.status, 410);
    EXPECT_EQ(a.body["error"], "this ticket has expired");
    const auto fresh = takeTicket(s, p);
    const Game h = playGame("MapHard", fresh.seed, 0);
    // One second is long enough for a game of at most 20 steps and still short of the ticket's 2
    // seconds, so the run falls between the two bounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(s.post("/api/v1/runs", {{"code", h.code}, {"ticket", fresh.id}}, p.token).status, 202);
}

TEST(ServerFiles, theAppsFolderIsServedAsTheDevelopmentServerServesItAndNothingOutsideIt) {
    const auto web = scratch() / "web";
    std::filesystem::create_directories(web / "sub");
    std::ofstream(web / "index.html") << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">";
    std::ofstream(web / "game.wasm") << "plain";
    std::ofstream(web / "game.wasm.gz") << "zipped";
    std::ofstream(web / "sub" / "index.html") << "inner";
    // Lies beside the web folder, one level up, where the two paths with dots would lead. Its text
    // is searched for in every answer.
    std::ofstream(scratch() / "outside.txt") << "private";
    Server s(freshDb(), {"--web", web.string()});
    httplib::Client cli("127.0.0.1", s.port());
    cli.set_decompress(false);  // the bytes as sent: the precompressed file's own
    // The encoding column is what the client says it accepts. The same path is asked for with and
    // without it: the .gz file beside the original is sent only to a client that takes gzip, and
    // the type stays that of the unpacked file. The percent-encoded dots must be refused just like
    // the plain ones.
    const struct {
        std::string path;
        std::string encoding;
        int status;
        std::string body;
        std::string type;
    } cases[] = {
        {"/", "", 200, "<meta", "text/html; charset=utf-8"},
        {"/game.wasm", "", 200, "plain", "application/wasm"},
        {"/game.wasm", "gzip, br", 200, "zipped", "application/wasm"},
        {"/sub/", "", 200, "inner", "text/html; charset=utf-8"},
        {"/../outside.txt", "", 403, "", ""},
        {"/%2e%2e/outside.txt", "", 403, "", ""},
        {"/missing.js", "", 404, "", ""},
    };
    for (const auto& c : cases) {
        httplib::Headers h;
        if (!c.encoding.empty()) h.emplace("Accept-Encoding", c.encoding);
        const auto r = cli.Get(c.path, h);
        // The result is empty when no answer came at all, and it must not be dereferenced then.
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        // Checked before the refused cases are skipped, because a refusal that carried the file's
        // text would be the worst outcome.
        EXPECT_EQ(r->body.find("private"), std::string::npos) << c.path;
        if (c.status != 200) continue;
        EXPECT_EQ(r->body.substr(0, c.body.size()), c.body) << c.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
        // The policy written in index.html comes back as a header, on the other files too, with
        // frame-ancestors added. Browsers ignore that directive in a meta tag, so the header is
        // the only place where it works.
        EXPECT_EQ(r->get_header_value("Content-Security-Policy"), "default-src 'self'; frame-ancestors 'none'");
        EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
        // An absent header reads as an empty string, so this also checks that plain files are not
        // labelled as compressed.
        EXPECT_EQ(r->get_header_value("Content-Encoding"), c.encoding.empty() ? "" : "gzip") << c.path;
    }
    // The API shares the origin.
    EXPECT_EQ(s.get("/api/v1/health").status, 200);
    EXPECT_EQ(s.get("/api/v1/nothing").status, 404);
}

TEST_F(ServerTest, aCodeThatNamesItsSeedsOriginMustNameThisTicketOrThisDay) {
    const auto p = newPlayer(s(), "Origins");
    const auto t = takeTicket(s(), p), other = takeTicket(s(), p), day = takeTicket(s(), p, true);
    const auto honest = *game::replay::decode(playGame("MapEasy", t.seed, 30).code).replay;
    // The board's name starts with "daily-", which is 6 characters, and the 8 digits of the day
    // follow: a name starting "daily-20240229" gives 20240229.
    const std::int64_t today = std::stoll(s().get("/api/v1/daily").body["board"].get<std::string>().substr(6, 8));
    // The seed in each row is the one its ticket was given, so the origin is all that is wrong.
    // Rows two and three carry a true value under the wrong kind: today's date on a free ticket,
    // and the daily ticket's own number given as a server ticket.
    const struct {
        const char* what;
        game::replay::SeedOrigin origin;
        std::uint64_t value;
        std::int64_t ticket;
        std::uint64_t seed;
    } cases[] = {
        {"another ticket's number", game::replay::SeedOrigin::Server, static_cast<std::uint64_t>(other.id), t.id,
         t.seed},
        {"a day, on a free ticket", game::replay::SeedOrigin::Daily, static_cast<std::uint64_t>(today), t.id, t.seed},
        {"a ticket, on the daily's", game::replay::SeedOrigin::Server, static_cast<std::uint64_t>(day.id), day.id,
         day.seed},
        {"another day, on the daily's", game::replay::SeedOrigin::Daily, 20240229, day.id, day.seed},
    };
    for (const auto& c : cases) {
        auto r = honest;
        // A code with a fingerprint (instead of the old 16-bit board) is written in the format
        // that names the seed's origin.
        r.board = 0;
        r.fingerprint = 1;
        r.origin = c.origin;
        r.originValue = c.value;
        r.seed = c.seed;
        const auto a = s().post("/api/v1/runs", {{"code", game::replay::encode(r)}, {"ticket", c.ticket}}, p.token);
        // The moves were played on the free ticket's seed and would not hold on the daily's, but
        // they are never replayed: the origin is compared when the run is posted.
        EXPECT_EQ(a.status, 400) << c.what << ": " << a.body.dump();
        EXPECT_EQ(a.body.value("error", ""), "the code names another ticket or day than this one") << c.what;
    }
}

TEST_F(ServerTest, aRelaxedRunRanksOnARelaxedBoardOfItsOwnAndNeverOnAClassicOne) {
    // The relaxed rules step no faster than 14 a second, so the gate holds their runs longer.
    constexpr double kRelaxedFastest = 14;
    const auto d = s().get("/api/v1/daily");
    ASSERT_EQ(d.status, 200);
    const std::string dailyMap = d.body["map"], dailyBoard = d.body["board"], dailyRelaxed = d.body["relaxedBoard"];
    // Nine characters are taken from the sixth on, the 8 digits and the hyphen after them. The
    // relaxed board thus has the same day and map as the classic one and differs by the word in
    // its name.
    EXPECT_EQ(dailyRelaxed, "daily-" + dailyBoard.substr(6, 9) + dailyMap + "-relaxed-r1");
    struct Case {
        const char* what;
        bool relaxed;
        bool daily;
        std::string board;       // where the run ranks
        std::string otherBoard;  // where it never shows
    };
    const Case cases[] = {
        {"a relaxed free run", true, false, "MapEasy-relaxed-r1", "MapEasy-r1"},
        {"a classic free run", false, false, "MapEasy-r1", "MapEasy-relaxed-r1"},
        {"a relaxed daily run", true, true, dailyRelaxed, dailyBoard},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new player for each case, so that finding the player on a board can only mean this
        // case's run.
        const auto p = newPlayer(s(), "Calm" + std::to_string(n++));
        const std::string map = c.daily ? dailyMap : "MapEasy";
        const auto at = std::chrono::steady_clock::now();
        const auto ticket = takeTicket(s(), p, c.daily);
        // The relaxed flag is the last parameter, so the one before it has to be written out.
        const Game g = playGame(map, ticket.seed, 60, INT_MAX, c.relaxed);
        // Makes sure that the code itself carries the rules it was played under. Otherwise a run
        // on the wrong board could be the bot's doing and not the server's.
        ASSERT_EQ(game::replay::decode(g.code).replay->relaxed, c.relaxed) << c.what;
        waitForGate(g.steps, c.relaxed ? kRelaxedFastest : 20, at);
        const auto a = s().post("/api/v1/runs", {{"code", g.code}, {"ticket", ticket.id}}, p.token);
        ASSERT_EQ(a.status, 202) << c.what << ": " << a.body.dump();
        const auto run = settled(s(), a.body["id"]);
        EXPECT_EQ(run.body["status"], "ranked") << c.what << ": " << run.body.dump();
        EXPECT_EQ(run.body["board"], c.board) << c.what;
        EXPECT_EQ(run.body["score"], g.score) << c.what;
        // A page without entries is read as an empty list, so a board on which nobody has ranked
        // counts as not showing the player.
        auto listed = [&](const std::string& board) {
            const auto top = s().get("/api/v1/boards/" + board + "/top?limit=100");
            for (const auto& e : top.body.value("entries", json::array()))
                if (e["player"] == p.id) return true;
            return false;
        };
        EXPECT_TRUE(listed(c.board)) << c.what;
        EXPECT_FALSE(listed(c.otherBoard)) << c.what;

        // The same moves with the other rules claimed name another board than the one their
        // fingerprint was made on: refused before they are played.
        auto forged = *game::replay::decode(g.code).replay;
        // Only the flag is turned round. The moves, the score and the fingerprint stay as they
        // were made under the true rules.
        forged.relaxed = !forged.relaxed;
        const auto fresh = takeTicket(s(), p, c.daily);
        const auto f =
            s().post("/api/v1/runs", {{"code", game::replay::encode(forged)}, {"ticket", fresh.id}}, p.token);
        EXPECT_EQ(f.status, 400) << c.what << ": " << f.body.dump();
    }
}
