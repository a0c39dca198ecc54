// The boards' records on the storage engine under test: ranks read from the kept counts, ties,
// pages after a position, hiding and deleting a player, and migrations run once.
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>

#include "server/store.h"
#include "server_support.h"

using namespace server_test;

namespace {

struct Board {
    std::unique_ptr<server::Db> db;
    std::unique_ptr<server::Store> store;
    Board() : db(server::openDb(freshDb(), 2, 2)), store(std::make_unique<server::Store>(*db)) { store->migrate(); }

    // A player whose runs end ranked with these scores, in this order, on `board`.
    std::int64_t playerWith(const std::string& name, const std::string& board, std::vector<int> scores) {
        static int n = 0;
        const auto p = store->createPlayer(name, "hash-" + name + std::to_string(n++), 0);
        for (const int score : scores) {
            const auto t = store->issueTicket(p, 0, 1, 0);
            std::int64_t run = 0;
            EXPECT_EQ(store->acceptRun(p, t, board, "code", "h" + std::to_string(t), 0, run), server::Accept::Accepted);
            store->finishRun(run, true, "", score);
        }
        return p;
    }
};

std::vector<std::pair<std::string, std::int64_t>> ranked(const std::vector<server::Entry>& rows) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& e : rows) out.emplace_back(e.name, e.rank);
    return out;
}

using Ranked = std::vector<std::pair<std::string, std::int64_t>>;

}  // namespace

TEST(Store, equalScoresShareARankAndListEarliestFirst) {
    Board b;
    // Bests in order of arrival; a player's later, lower run leaves their best as it was, and a
    // tie of their own keeps the earlier run.
    b.playerWith("ann", "B-r1", {30});
    b.playerWith("bob", "B-r1", {50});
    b.playerWith("cat", "B-r1", {10, 30});
    b.playerWith("dan", "B-r1", {30, 20});
    b.playerWith("eve", "B-r1", {5});
    b.playerWith("fay", "B-r1", {50, 50});
    std::int64_t size = 0;
    const auto top = b.store->top("B-r1", 0, 0, 10, &size);
    EXPECT_EQ(ranked(top), (Ranked{{"bob", 1}, {"fay", 1}, {"ann", 3}, {"cat", 3}, {"dan", 3}, {"eve", 6}}));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(b.store->boardSize("B-r1"), 6);
    // A page deeper down has the same ranks and the same size.
    const auto rest = b.store->top("B-r1", top[2].score, top[2].run, 10, &size);
    EXPECT_EQ(ranked(rest), (Ranked{{"cat", 3}, {"dan", 3}, {"eve", 6}}));
    EXPECT_EQ(size, 6);
    // Other boards are untouched.
    EXPECT_TRUE(b.store->top("C-r1", 0, 0, 10).empty());
}

TEST(Store, aPageAfterAPositionGoesOnWhereTheLastEndedEvenInsideATie) {
    Board b;
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        names.push_back("p" + std::to_string(i));
        // Scores 40, 40, 40, 30, 30, 30, 20, 20, 20: every page of two cuts a tie somewhere.
        b.playerWith(names.back(), "P-r1", {40 - 10 * (i / 3)});
    }
    for (const int page : {1, 2, 4, 5}) {
        std::vector<std::string> seen;
        std::vector<std::int64_t> ranks;
        int afterScore = 0;
        std::int64_t afterRun = 0;
        for (;;) {
            const auto rows = b.store->top("P-r1", afterScore, afterRun, page);
            for (const auto& e : rows) {
                seen.push_back(e.name);
                ranks.push_back(e.rank);
            }
            if (static_cast<int>(rows.size()) < page) break;
            afterScore = rows.back().score;
            afterRun = rows.back().run;
        }
        EXPECT_EQ(seen, names) << "pages of " << page;
        EXPECT_EQ(ranks, (std::vector<std::int64_t>{1, 1, 1, 4, 4, 4, 7, 7, 7})) << "pages of " << page;
    }
    // A new best above the cursor does not shift the next page: it follows the position.
    const auto first = b.store->top("P-r1", 0, 0, 4);
    b.playerWith("late", "P-r1", {45});
    const auto next = b.store->top("P-r1", first.back().score, first.back().run, 2);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].name, "p4");
    EXPECT_EQ(next[0].rank, 5);  // one more above now
}

TEST(Store, aroundAPlayerShowsTheirNeighboursWithTheirRanks) {
    Board b;
    std::int64_t me = 0;
    for (int i = 0; i < 12; ++i) {
        const auto p = b.playerWith("n" + std::to_string(i), "A-r1", {100 - 5 * i});
        if (i == 2) me = p;
    }
    const auto rows = b.store->around("A-r1", me, 5);
    // Two above (the top), the player, five below.
    EXPECT_EQ(ranked(rows),
              (Ranked{{"n0", 1}, {"n1", 2}, {"n2", 3}, {"n3", 4}, {"n4", 5}, {"n5", 6}, {"n6", 7}, {"n7", 8}}));
    EXPECT_TRUE(b.store->around("A-r1", 999999, 5).empty());
}

TEST(Store, aHiddenPlayerStandsOnNoBoardUntilRestoredAndADeletedOneLeavesNoRow) {
    Board b;
    b.playerWith("top", "H-r1", {90});
    const auto cheat = b.playerWith("cheat", "H-r1", {80});
    b.playerWith("low", "H-r1", {70});
    b.playerWith("cheat2", "G-r1", {1});
    const auto cheatElsewhere = b.store->createPlayer("x", "hx", 0);
    (void)cheatElsewhere;
    ASSERT_TRUE(b.store->setHidden(cheat, true));
    EXPECT_EQ(ranked(b.store->top("H-r1", 0, 0, 10)), (Ranked{{"top", 1}, {"low", 2}}));
    EXPECT_EQ(b.store->boardSize("H-r1"), 2);
    EXPECT_TRUE(b.store->around("H-r1", cheat, 5).empty());
    // Hiding twice changes nothing; a run that ends while hidden counts nowhere either.
    ASSERT_TRUE(b.store->setHidden(cheat, true));
    const auto t = b.store->issueTicket(cheat, 0, 1, 0);
    std::int64_t run = 0;
    b.store->acceptRun(cheat, t, "H-r1", "c", "late", 0, run);
    b.store->finishRun(run, true, "", 95);
    EXPECT_EQ(b.store->boardSize("H-r1"), 2);
    ASSERT_TRUE(b.store->setHidden(cheat, false));
    EXPECT_EQ(ranked(b.store->top("H-r1", 0, 0, 10)), (Ranked{{"cheat", 1}, {"top", 2}, {"low", 3}}));

    ASSERT_TRUE(b.store->deletePlayer(cheat));
    EXPECT_EQ(ranked(b.store->top("H-r1", 0, 0, 10)), (Ranked{{"top", 1}, {"low", 2}}));
    EXPECT_EQ(b.store->boardSize("H-r1"), 2);
    EXPECT_FALSE(b.store->player(cheat));
    EXPECT_TRUE(b.store->bests(cheat).empty());
    EXPECT_FALSE(b.store->run(run));
    EXPECT_FALSE(b.store->ticket(t));
    EXPECT_FALSE(b.store->deletePlayer(cheat));
    EXPECT_FALSE(b.store->setHidden(cheat, true));
}

TEST(Store, aTicketPlaysOnceAndACodeCountsOncePerBoard) {
    Board b;
    const auto p = b.store->createPlayer("once", "h-once", 0);
    const auto t1 = b.store->issueTicket(p, 0, 1, 0), t2 = b.store->issueTicket(p, 0, 1, 0),
               t3 = b.store->issueTicket(p, 0, 1, 0);
    std::int64_t id = 0;
    EXPECT_EQ(b.store->acceptRun(p, t1, "O-r1", "c", "same", 0, id), server::Accept::Accepted);
    EXPECT_EQ(b.store->acceptRun(p, t1, "O-r1", "c", "other", 0, id), server::Accept::TicketUsed);
    EXPECT_EQ(b.store->acceptRun(p, t2, "O-r1", "c", "same", 0, id), server::Accept::CodeCounted);
    EXPECT_EQ(b.store->acceptRun(p, t3, "Q-r1", "c", "same", 0, id), server::Accept::Accepted);
    EXPECT_TRUE(b.store->ticket(t1)->used);
    EXPECT_FALSE(b.store->ticket(t2)->used);
    // A run ended twice (two servers took it) keeps its first ending.
    b.store->finishRun(id, false, "first", 0);
    b.store->finishRun(id, true, "", 50);
    EXPECT_EQ(b.store->run(id)->status, "refused");
    EXPECT_EQ(b.store->run(id)->reason, "first");
    EXPECT_EQ(b.store->boardSize("Q-r1"), 0);
}

TEST(Store, aBoardsVersionRisesWithEveryChangeItsPagesShowAndOnlyThen) {
    Board b;
    const auto p = b.playerWith("ver", "V-r1", {40});
    const auto q = b.store->createPlayer("other", "h-other", 0);
    std::vector<std::string> told;
    b.store->onBoardChanged([&](const std::string& board) { told.push_back(board); });
    const auto finish = [&](std::int64_t who, int score, bool ranked) {
        const auto t = b.store->issueTicket(who, 0, 1, 0);
        std::int64_t run = 0;
        b.store->acceptRun(who, t, "V-r1", "c", "v" + std::to_string(t), 0, run);
        b.store->finishRun(run, ranked, ranked ? "" : "no", score);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool shows;
    } cases[] = {
        {"a higher best", [&] { finish(p, 60, true); }, true},
        {"a lower run", [&] { finish(p, 10, true); }, false},
        {"a tie of the player's own", [&] { finish(p, 60, true); }, false},
        {"a refused run", [&] { finish(p, 90, false); }, false},
        {"a new player's first best", [&] { finish(q, 20, true); }, true},
        {"a rename", [&] { b.store->renamePlayer(p, "renamed"); }, true},
        {"a player hidden", [&] { b.store->setHidden(p, true); }, true},
        {"a hidden player's higher best", [&] { finish(p, 99, true); }, false},
        {"a hidden player's rename", [&] { b.store->renamePlayer(p, "unseen"); }, false},
        {"a player restored", [&] { b.store->setHidden(p, false); }, true},
        {"a player deleted", [&] { b.store->deletePlayer(q); }, true},
    };
    for (const auto& c : cases) {
        const auto before = b.store->boardVersion("V-r1");
        told.clear();
        c.change();
        EXPECT_EQ(b.store->boardVersion("V-r1") != before, c.shows) << c.what;
        EXPECT_EQ(told, c.shows ? std::vector<std::string>{"V-r1"} : std::vector<std::string>{}) << c.what;
    }
    // The first page is read with the version it shows.
    std::int64_t version = 0;
    const auto top = b.store->top("V-r1", 0, 0, 10, nullptr, &version);
    EXPECT_EQ(version, b.store->boardVersion("V-r1"));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].name, "unseen");
    EXPECT_EQ(top[0].score, 99);
    EXPECT_EQ(b.store->boardVersion("never-r1"), 0);
}

TEST(Store, migrationsRunOnceAndAReopenedDatabaseKeepsItsRows) {
    const std::string url = freshDb();
    std::int64_t p = 0;
    {
        auto db = server::openDb(url, 1, 1);
        server::Store s(*db);
        s.migrate();
        s.migrate();
        EXPECT_EQ(s.schemaVersion(), 4);
        p = s.createPlayer("kept", "h-kept", 0);
    }
    auto db = server::openDb(url, 1, 1);
    server::Store s(*db);
    s.migrate();
    ASSERT_TRUE(s.player(p));
    EXPECT_EQ(s.player(p)->name, "kept");
}

// Writes that arrive together share one transaction: each still gets its own answer, a write that
// fails fails alone, none is applied twice, and every answered write is in the file once the
// database is opened again.
TEST(Store, writesSentAtOnceEachGetTheirOwnAnswerAndAllLast) {
    const std::string url = freshDb();
    constexpr int kThreads = 24;
    std::vector<std::int64_t> players, tickets(kThreads);
    std::vector<std::int64_t> runs(kThreads, 0);
    std::vector<std::optional<server::Accept>> answers(kThreads);
    std::vector<bool> failed(kThreads, false);
    {
        auto db = server::openDb(url, 2, 4);
        server::Store s(*db);
        s.migrate();
        for (int i = 0; i < kThreads; ++i)
            players.push_back(s.createPlayer("p" + std::to_string(i), "hb" + std::to_string(i), 0));
        for (int i = 0; i < kThreads; ++i)
            tickets[static_cast<std::size_t>(i)] = s.issueTicket(players[static_cast<std::size_t>(i)], 0, 1, 0);
        // Thread i: 0 mod 4 sends the same ticket as the thread after it, 1 mod 4 that one,
        // 2 mod 4 names no player (refused by the database itself), 3 mod 4 its own ticket.
        const auto play = [&](int i) {
            const auto k = static_cast<std::size_t>(i);
            const std::size_t ticketOf = i % 4 == 1 ? k - 1 : k;
            const std::int64_t player = i % 4 == 2 ? 999999 : players[ticketOf];
            try {
                answers[k] = s.acceptRun(player, tickets[ticketOf], "T-r1", "c", "t" + std::to_string(i), 0, runs[k]);
            } catch (const std::exception&) {
                failed[k] = true;
            }
        };
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                play(i);
            });
        for (auto& t : threads) t.join();
        // And the endings, all at once too, each with its own score.
        threads.clear();
        std::latch again(kThreads);
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                again.arrive_and_wait();
                if (runs[static_cast<std::size_t>(i)])
                    s.finishRun(runs[static_cast<std::size_t>(i)], true, "", 100 + i);
            });
        for (auto& t : threads) t.join();
    }
    auto db = server::openDb(url, 1, 1);
    server::Store s(*db);
    int accepted = 0;
    for (int pair = 0; pair < kThreads; pair += 4) {
        const auto a = static_cast<std::size_t>(pair), b = a + 1;
        // Of two sends of one ticket, exactly one is accepted and the other told it was played.
        ASSERT_TRUE(answers[a] && answers[b]);
        EXPECT_EQ((*answers[a] == server::Accept::Accepted) + (*answers[b] == server::Accept::Accepted), 1);
        EXPECT_EQ((*answers[a] == server::Accept::TicketUsed) + (*answers[b] == server::Accept::TicketUsed), 1);
        EXPECT_TRUE(failed[a + 2]) << "a run of no player was accepted";
        EXPECT_EQ(runs[a + 2], 0);
        ASSERT_EQ(answers[a + 3], server::Accept::Accepted);
        accepted += 2;
    }
    for (int i = 0; i < kThreads; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!runs[k] || answers[k] != server::Accept::Accepted) continue;
        const auto r = s.run(runs[k]);
        ASSERT_TRUE(r) << "an accepted run is not in the file";
        EXPECT_EQ(r->status, "ranked");
        EXPECT_EQ(r->score, 100 + i);
    }
    // Each best counted once: the board's size and ranks are those of the accepted runs alone.
    EXPECT_EQ(s.boardSize("T-r1"), accepted);
    const auto top = s.top("T-r1", 0, 0, 50);
    ASSERT_EQ(static_cast<int>(top.size()), accepted);
    for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i].rank, static_cast<std::int64_t>(i + 1));
}
