#include "server/store.h"

#include <algorithm>
#include <stdexcept>

namespace server {

namespace {

// Each step of the schema, in order; a database at version N runs the steps after N.
const std::vector<std::vector<std::string>> kMigrations = {
    {
        "CREATE TABLE players (id {ID}, name TEXT NOT NULL, token_hash TEXT NOT NULL UNIQUE,"
        " hidden INTEGER NOT NULL DEFAULT 0, created BIGINT NOT NULL)",
        "CREATE TABLE tickets (id {ID}, player BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,"
        " issued BIGINT NOT NULL, expires BIGINT NOT NULL, daily BIGINT NOT NULL DEFAULT 0)",
        "CREATE INDEX tickets_player ON tickets (player)",
        // A ticket plays once, and one game's code counts once on its board.
        "CREATE TABLE runs (id {ID}, player BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,"
        " ticket BIGINT NOT NULL UNIQUE, board TEXT NOT NULL, code TEXT NOT NULL, code_hash TEXT NOT NULL,"
        " status TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', score INTEGER NOT NULL DEFAULT 0,"
        " created BIGINT NOT NULL, UNIQUE (board, code_hash))",
        "CREATE INDEX runs_player ON runs (player)",
        "CREATE INDEX runs_queued ON runs (id) WHERE status = 'queued'",
        "CREATE TABLE bests (board TEXT NOT NULL, player BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,"
        " score INTEGER NOT NULL, run BIGINT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0,"
        " PRIMARY KEY (board, player))",
        "CREATE INDEX bests_order ON bests (board, score DESC, run) WHERE hidden = 0",
        "CREATE INDEX bests_player ON bests (player)",
        // How many players stand at each score: a rank is one plus the players above, summed
        // over the scores above rather than counted over their rows.
        "CREATE TABLE score_counts (board TEXT NOT NULL, score INTEGER NOT NULL, n BIGINT NOT NULL,"
        " PRIMARY KEY (board, score))",
    },
    {
        // The players on each board, kept as the counts are: "of N" without a sum over scores.
        "CREATE TABLE board_sizes (board TEXT NOT NULL PRIMARY KEY, n BIGINT NOT NULL)",
        "INSERT INTO board_sizes (board, n) SELECT board, SUM(n) FROM score_counts GROUP BY board",
    },
    {
        // Raised with every change a board's pages show, so that a page kept in memory can be
        // told still right by one cheap read.
        "ALTER TABLE board_sizes ADD COLUMN version BIGINT NOT NULL DEFAULT 0",
    },
    {
        // A run's end in one call, one round trip to PostgreSQL. The run and its player are
        // locked first: every change of a player's bests holds the player's row first, then
        // the counts in rising score order, so two transactions never wait on each other in a
        // circle, and the best needs no lock of its own. Each statement here sees what was
        // committed before it, so the best is read as it is once the player's row is held.
        // Returns the board when its pages change. (SQLite's one writer does the same in
        // Store::finishRun.)
        "{POSTGRESQL}CREATE OR REPLACE FUNCTION finish_run(p_id BIGINT, p_ranked INTEGER, p_reason TEXT,"
        " p_score INTEGER) RETURNS TEXT LANGUAGE plpgsql AS $fn$"
        " DECLARE v_player BIGINT; v_board TEXT; v_status TEXT; v_hidden INTEGER; v_old INTEGER;"
        " BEGIN"
        "  SELECT r.player, r.board, r.status, p.hidden INTO v_player, v_board, v_status, v_hidden"
        "   FROM runs r JOIN players p ON p.id = r.player WHERE r.id = p_id FOR UPDATE;"
        "  IF NOT FOUND OR v_status <> 'queued' THEN RETURN NULL; END IF;"
        "  UPDATE runs SET status = CASE WHEN p_ranked <> 0 THEN 'ranked' ELSE 'refused' END,"
        "   reason = p_reason, score = p_score WHERE id = p_id;"
        "  IF p_ranked = 0 THEN RETURN NULL; END IF;"
        "  SELECT b.score INTO v_old FROM bests b WHERE b.board = v_board AND b.player = v_player;"
        "  IF NOT FOUND THEN"
        "   INSERT INTO bests (board, player, score, run, hidden) VALUES (v_board, v_player, p_score, p_id, v_hidden);"
        "   IF v_hidden <> 0 THEN RETURN NULL; END IF;"
        "   INSERT INTO score_counts AS c (board, score, n) VALUES (v_board, p_score, 1)"
        "    ON CONFLICT (board, score) DO UPDATE SET n = c.n + 1;"
        "   INSERT INTO board_sizes AS z (board, n, version) VALUES (v_board, 1, 1)"
        "    ON CONFLICT (board) DO UPDATE SET n = z.n + 1, version = z.version + 1;"
        "   RETURN v_board;"
        "  END IF;"
        // A tie keeps the run that got there first; a hidden player's best changes no page.
        "  IF p_score <= v_old THEN RETURN NULL; END IF;"
        "  UPDATE bests SET score = p_score, run = p_id WHERE board = v_board AND player = v_player;"
        "  IF v_hidden <> 0 THEN RETURN NULL; END IF;"
        "  INSERT INTO score_counts AS c (board, score, n) VALUES (v_board, v_old, -1), (v_board, p_score, 1)"
        "   ON CONFLICT (board, score) DO UPDATE SET n = c.n + EXCLUDED.n;"
        "  UPDATE board_sizes SET version = version + 1 WHERE board = v_board;"
        "  RETURN v_board;"
        " END $fn$",
    },
};

constexpr const char* kEntryColumns =
    "SELECT b.player, p.name, b.score, b.run FROM bests b JOIN players p ON p.id = b.player";

Entry entryOf(const Row& r) { return {0, r[0].i64(), r[1].str(), static_cast<int>(r[2].i64()), r[3].i64()}; }

}  // namespace

Store::Store(Db& db) : db_(db), postgres_(std::string_view(db.engineName()) == "postgresql") {}

template <class F>
auto Store::write(F&& f, bool lazy) {
    for (int attempt = 0;; ++attempt) {
        auto s = lazy ? db_.lazyWriter() : db_.writer();
        try {
            s->begin();
            if constexpr (std::is_void_v<decltype(f(*s))>) {
                f(*s);
                s->commit();
                return;
            } else {
                auto r = f(*s);
                s->commit();
                return r;
            }
        } catch (const Contention&) {
            if (attempt >= 8) throw;
        }
    }
}

template <class F>
auto Store::writeTogether(F&& f, bool lazy) {
    using R = decltype(f(std::declval<Session&>()));
    if constexpr (std::is_void_v<R>) {
        Pending p([&](Session& s) { f(s); }, lazy);
        commitTogether(p);
    } else {
        std::optional<R> out;
        Pending p([&](Session& s) { out = f(s); }, lazy);
        commitTogether(p);
        return std::move(*out);
    }
}

void Store::commitTogether(Pending& mine) {
    std::unique_lock lock(togetherM_);
    waiting_.push_back(&mine);
    // Whoever finds a writer free commits what is waiting, its own write among it.
    mine.wake.wait(lock, [&] { return mine.done || (!mine.taken && committing_ < db_.concurrentWriters()); });
    if (!mine.done) {
        ++committing_;
        std::vector<Pending*> batch;
        for (auto* p : waiting_)
            if (p == &mine || batch.size() + 1 < db_.writesPerCommit()) {
                p->taken = true;
                batch.push_back(p);
            }
        std::erase_if(waiting_, [](const Pending* p) { return p->taken; });
        lock.unlock();
        commitBatch(batch);
        lock.lock();
        for (auto* p : batch) {
            p->done = true;
            p->wake.notify_one();
        }
        --committing_;
        // The first still waiting commit the next batches, as many as writers are free.
        const auto free = static_cast<std::size_t>(db_.concurrentWriters() - committing_);
        for (std::size_t i = 0; i < std::min(free, waiting_.size()); ++i) waiting_[i]->wake.notify_one();
    }
    if (mine.error) std::rethrow_exception(mine.error);
}

void Store::commitBatch(const std::vector<Pending*>& batch) {
    const auto alone = [&](Pending& p) {
        try {
            write([&](Session& s) { p.work(s); }, p.lazy);
            p.error = nullptr;
        } catch (...) {
            p.error = std::current_exception();
        }
    };
    if (batch.size() == 1) return alone(*batch[0]);
    // Flushed if any write in it must be.
    const bool lazy = std::all_of(batch.begin(), batch.end(), [](const Pending* p) { return p->lazy; });
    try {
        write(
            [&](Session& s) {
                for (auto* p : batch) p->work(s);
            },
            lazy);
        for (auto* p : batch) p->error = nullptr;
    } catch (...) {
        // One write failed and took the transaction with it: each is tried again in a
        // transaction of its own, so that only the failing one reports the failure.
        for (auto* p : batch) alone(*p);
    }
}

void Store::migrate() {
    {
        auto s = db_.writer();
        s->execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    }
    write([&](Session& s) {
        s.execute("{SCHEMA}");
        auto rows = s.query("SELECT version FROM schema_version");
        if (rows.empty()) {
            s.query("INSERT INTO schema_version (version) VALUES (0)");
            rows = s.query("SELECT version FROM schema_version");
        }
        for (auto v = static_cast<std::size_t>(rows[0][0].i64()); v < kMigrations.size(); ++v) {
            for (const auto& step : kMigrations[v]) s.execute(step);
            s.query("UPDATE schema_version SET version = $1", {static_cast<std::int64_t>(v + 1)});
        }
    });
}

int Store::schemaVersion() {
    auto s = db_.reader();
    return static_cast<int>(s->query("SELECT version FROM schema_version")[0][0].i64());
}

std::int64_t Store::createPlayer(const std::string& name, const std::string& tokenHash, std::int64_t now) {
    auto s = db_.writer();
    return s
        ->query("INSERT INTO players (name, token_hash, created) VALUES ($1, $2, $3) RETURNING id",
                {name, tokenHash, now})[0][0]
        .i64();
}

std::optional<Player> Store::playerByTokenHash(const std::string& tokenHash) {
    auto s = db_.reader();
    const auto r = s->query("SELECT id, name, hidden, token_hash FROM players WHERE token_hash = $1", {tokenHash});
    if (r.empty()) return std::nullopt;
    return Player{r[0][0].i64(), r[0][1].str(), r[0][2].i64() != 0, r[0][3].str()};
}

std::optional<Player> Store::player(std::int64_t id) {
    auto s = db_.reader();
    const auto r = s->query("SELECT id, name, hidden FROM players WHERE id = $1", {id});
    if (r.empty()) return std::nullopt;
    return Player{r[0][0].i64(), r[0][1].str(), r[0][2].i64() != 0, {}};
}

std::int64_t Store::issueTicket(std::int64_t player, std::int64_t now, std::int64_t expires, std::int64_t daily) {
    auto s = db_.writer();
    return s
        ->query("INSERT INTO tickets (player, issued, expires, daily) VALUES ($1, $2, $3, $4) RETURNING id",
                {player, now, expires, daily})[0][0]
        .i64();
}

std::optional<Ticket> Store::ticket(std::int64_t id) {
    auto s = db_.reader();
    const auto r = s->query(
        "SELECT t.id, t.player, t.issued, t.expires, t.daily, r.id, r.code_hash"
        " FROM tickets t LEFT JOIN runs r ON r.ticket = t.id WHERE t.id = $1",
        {id});
    if (r.empty()) return std::nullopt;
    return Ticket{r[0][0].i64(), r[0][1].i64(), r[0][2].i64(), r[0][3].i64(), r[0][4].i64(), r[0][5].text.has_value(),
                  r[0][5].i64(), r[0][6].str()};
}

Accept Store::acceptRun(std::int64_t player, std::int64_t ticket, const std::string& board, const std::string& code,
                        const std::string& codeHash, std::int64_t now, std::int64_t& id) {
    const auto accept = [&](Session& s) {
        id = 0;  // a try rolled back leaves no id behind
        // The insert first: the ticket's and the code's uniqueness refuse a second one, and
        // only then is it asked which of the two did.
        const auto r = s.query(
            "INSERT INTO runs (player, ticket, board, code, code_hash, status, created)"
            " VALUES ($1, $2, $3, $4, $5, 'queued', $6) ON CONFLICT DO NOTHING RETURNING id",
            {player, ticket, board, code, codeHash, now});
        if (!r.empty()) {
            id = r[0][0].i64();
            return Accept::Accepted;
        }
        if (!s.query("SELECT 1 FROM runs WHERE ticket = $1", {ticket}).empty()) return Accept::TicketUsed;
        if (!s.query("SELECT 1 FROM runs WHERE board = $1 AND code_hash = $2", {board, codeHash}).empty())
            return Accept::CodeCounted;
        // The row in the way is gone already (its player deleted meanwhile): try again.
        throw Contention("a run in the way went meanwhile");
    };
    if (!postgres_) return writeTogether(accept);
    // One statement writes, so on PostgreSQL it is its own transaction: no begin and commit
    // of their own, two round trips fewer.
    for (int attempt = 0;; ++attempt) {
        try {
            auto s = db_.writer();
            return accept(*s);
        } catch (const Contention&) {
            if (attempt >= 8) throw;
        }
    }
}

void Store::addCount(Session& s, const std::string& board, int score, int delta) {
    s.query(
        "INSERT INTO score_counts (board, score, n) VALUES ($1, $2, $3)"
        " ON CONFLICT (board, score) DO UPDATE SET n = score_counts.n + $3",
        {board, static_cast<std::int64_t>(score), static_cast<std::int64_t>(delta)});
}

void Store::addSize(Session& s, const std::string& board, int delta) {
    s.query(
        "INSERT INTO board_sizes (board, n, version) VALUES ($1, $2, 1)"
        " ON CONFLICT (board) DO UPDATE SET n = board_sizes.n + $2, version = board_sizes.version + 1",
        {board, static_cast<std::int64_t>(delta)});
}

void Store::finishRun(std::int64_t id, bool ranked, const std::string& reason, int score) {
    std::string board;  // set when the board's pages change
    if (postgres_) {
        // The whole change in one round trip: the database's own function (see the
        // migrations), its own transaction.
        for (int attempt = 0;; ++attempt) {
            try {
                const auto r = db_.lazyWriter()->query(
                    "SELECT finish_run($1, $2, $3, $4)",
                    {id, static_cast<std::int64_t>(ranked), reason, static_cast<std::int64_t>(score)});
                board = r.at(0).at(0).str();
                break;
            } catch (const Contention&) {
                if (attempt >= 8) throw;
            }
        }
        if (!board.empty()) changed(board);
        return;
    }
    writeTogether(
        [&](Session& s) {
            board.clear();
            // SQLite's one writer holds the whole file: the run, its player and the best are
            // read at once.
            const auto run = s.query(
                "SELECT r.player, r.board, r.status, p.hidden, b.score FROM runs r"
                " JOIN players p ON p.id = r.player LEFT JOIN bests b"
                " ON b.board = r.board AND b.player = r.player WHERE r.id = $1",
                {id});
            if (run.empty() || run[0][2].str() != "queued") return;
            const std::int64_t player = run[0][0].i64();
            const std::string on = run[0][1].str();
            const bool hidden = run[0][3].i64() != 0;
            const auto sc = static_cast<std::int64_t>(score);
            s.query("UPDATE runs SET status = $2, reason = $3, score = $4 WHERE id = $1",
                    {id, std::string(ranked ? "ranked" : "refused"), reason, sc});
            if (!ranked) return;
            if (!run[0][4].text) {
                s.query("INSERT INTO bests (board, player, score, run, hidden) VALUES ($1, $2, $3, $4, $5)",
                        {on, player, sc, id, static_cast<std::int64_t>(hidden)});
                if (hidden) return;
                addCount(s, on, score, 1);
                addSize(s, on, 1);
                board = on;
                return;
            }
            const auto old = run[0][4].i64();
            if (sc <= old) return;  // a tie keeps the run that got there first
            s.query("UPDATE bests SET score = $3, run = $4 WHERE board = $1 AND player = $2", {on, player, sc, id});
            if (hidden) return;  // a hidden player's best changes no page
            s.query(
                "INSERT INTO score_counts (board, score, n) VALUES ($1, $2, -1), ($1, $3, 1)"
                " ON CONFLICT (board, score) DO UPDATE SET n = score_counts.n + EXCLUDED.n",
                {on, old, sc});
            s.query("UPDATE board_sizes SET version = version + 1 WHERE board = $1", {on});
            board = on;
        },
        // A verification's result can be made again: its run stays queued on disk until this
        // commit is, and is verified again at the next start.
        true);
    if (!board.empty()) changed(board);
}

std::vector<QueuedRun> Store::queuedRuns(std::int64_t acceptedBy) {
    auto s = db_.reader();
    std::vector<QueuedRun> out;
    for (const auto& r :
         s->query("SELECT id, code FROM runs WHERE status = 'queued' AND created <= $1 ORDER BY id", {acceptedBy}))
        out.push_back({r[0].i64(), r[1].str()});
    return out;
}

std::int64_t Store::rankOf(Session& s, const std::string& board, int score) {
    return 1 + s.query("SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE board = $1 AND score > $2",
                       {board, static_cast<std::int64_t>(score)})[0][0]
                   .i64();
}

std::int64_t Store::boardSize(const std::string& board) {
    auto s = db_.reader();
    const auto r = s->query("SELECT n FROM board_sizes WHERE board = $1", {board});
    return r.empty() ? 0 : r[0][0].i64();
}

std::optional<RunView> Store::run(std::int64_t id) {
    auto s = db_.reader();
    const auto r = s->query("SELECT id, status, reason, board, score FROM runs WHERE id = $1", {id});
    if (r.empty()) return std::nullopt;
    RunView v{r[0][0].i64(), r[0][1].str(), r[0][2].str(), r[0][3].str(), static_cast<int>(r[0][4].i64()), 0};
    if (v.status == "ranked") v.rank = rankOf(*s, v.board, v.score);
    return v;
}

std::int64_t Store::ranksFor(Session& s, const std::string& board, std::vector<Entry>& rows) {
    // In one round trip: the players above the page, the board's size, and the counts of the
    // page's own scores; the page's ranks without a count over the rows above it.
    if (rows.empty()) {
        const auto r = s.query("SELECT n FROM board_sizes WHERE board = $1", {board});
        return r.empty() ? 0 : r[0][0].i64();
    }
    const int hi = rows.front().score, lo = rows.back().score;
    auto counts = s.query(
        "SELECT 0, 0, COALESCE(SUM(n), 0) FROM score_counts WHERE board = $1 AND score > $2"
        " UNION ALL SELECT 1, 0, COALESCE((SELECT n FROM board_sizes WHERE board = $1), 0)"
        " UNION ALL SELECT 2, score, n FROM score_counts WHERE board = $1 AND score <= $2 AND score >= $3",
        {board, static_cast<std::int64_t>(hi), static_cast<std::int64_t>(lo)});
    std::sort(counts.begin(), counts.end(), [](const Row& a, const Row& b) {
        return a[0].i64() != b[0].i64() ? a[0].i64() < b[0].i64() : a[1].i64() > b[1].i64();
    });
    std::int64_t rank = 1 + counts.at(0)[2].i64();
    std::size_t c = 2;
    for (auto& e : rows) {
        while (c < counts.size() && counts[c][1].i64() > e.score) {
            rank += counts[c][2].i64();
            ++c;
        }
        e.rank = rank;
    }
    return counts.at(1)[2].i64();
}

// Up to n entries next to the one at (score, run), nearest first: below it (after it in the
// board's order) or above it. The rest of its score, then the scores beyond: each an index range.
void Store::next(Session& s, const std::string& board, int score, std::int64_t run, int n, bool up,
                 std::vector<Entry>& out) {
    const std::size_t start = out.size();
    const std::string cols = std::string(kEntryColumns) + " WHERE b.board = $1 AND b.hidden = 0 AND b.score ";
    for (const auto& r :
         s.query(cols + (up ? "= $2 AND b.run < $3 ORDER BY b.run DESC" : "= $2 AND b.run > $3 ORDER BY b.run") +
                     " LIMIT $4",
                 {board, static_cast<std::int64_t>(score), run, static_cast<std::int64_t>(n)}))
        out.push_back(entryOf(r));
    const auto got = static_cast<std::int64_t>(out.size() - start);
    if (got < n)
        for (const auto& r : s.query(
                 cols + (up ? "> $2 ORDER BY b.score, b.run DESC" : "< $2 ORDER BY b.score DESC, b.run") + " LIMIT $3",
                 {board, static_cast<std::int64_t>(score), n - got}))
            out.push_back(entryOf(r));
}

std::vector<Entry> Store::top(const std::string& board, int afterScore, std::int64_t afterRun, int limit,
                              std::int64_t* size, std::int64_t* version) {
    auto s = db_.reader();
    std::vector<Entry> rows;
    if (afterRun == 0) {
        // The most asked page in one round trip: its rows (kind 0), the board's size and
        // version (1) and the counts of its scores (2); nobody stands above the top.
        const auto all =
            s->query("WITH page AS (" + std::string(kEntryColumns) +
                         " WHERE b.board = $1 AND b.hidden = 0 ORDER BY b.score DESC, b.run LIMIT $2)"
                         " SELECT 0, player, name, score, run FROM page"
                         " UNION ALL SELECT 1, 0, '', COALESCE((SELECT version FROM board_sizes WHERE board = $1), 0),"
                         " COALESCE((SELECT n FROM board_sizes WHERE board = $1), 0)"
                         " UNION ALL SELECT 2, 0, '', score, n FROM score_counts WHERE board = $1"
                         " AND score >= (SELECT MIN(score) FROM page) AND score <= (SELECT MAX(score) FROM page)",
                     {board, static_cast<std::int64_t>(limit)});
        std::vector<std::pair<int, std::int64_t>> counts;
        std::int64_t n = 0, v = 0;
        for (const auto& r : all) {
            const Row row(r.begin() + 1, r.end());
            switch (r[0].i64()) {
                case 0:
                    rows.push_back(entryOf(row));
                    break;
                case 1:
                    v = r[3].i64();
                    n = r[4].i64();
                    break;
                default:
                    counts.emplace_back(static_cast<int>(r[3].i64()), r[4].i64());
            }
        }
        // Rows of a compound query come in no promised order.
        std::sort(rows.begin(), rows.end(), [](const Entry& a, const Entry& b) {
            return a.score != b.score ? a.score > b.score : a.run < b.run;
        });
        std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::int64_t rank = 1;
        std::size_t c = 0;
        for (auto& e : rows) {
            while (c < counts.size() && counts[c].first > e.score) rank += counts[c++].second;
            e.rank = rank;
        }
        if (size) *size = n;
        if (version) *version = v;
        return rows;
    }
    next(*s, board, afterScore, afterRun, limit, false, rows);
    const auto n = ranksFor(*s, board, rows);
    if (size) *size = n;
    return rows;
}

std::vector<Entry> Store::around(const std::string& board, std::int64_t player, int each, std::int64_t* size) {
    auto s = db_.reader();
    const auto own = s->query(std::string(kEntryColumns) + " WHERE b.board = $1 AND b.player = $2 AND b.hidden = 0",
                              {board, player});
    if (own.empty()) return {};
    const Entry me = entryOf(own[0]);
    std::vector<Entry> above;
    next(*s, board, me.score, me.run, each, true, above);
    std::vector<Entry> rows(above.rbegin(), above.rend());
    rows.push_back(me);
    next(*s, board, me.score, me.run, each, false, rows);
    const auto n = ranksFor(*s, board, rows);
    if (size) *size = n;
    return rows;
}

std::vector<BestView> Store::bests(std::int64_t player) {
    auto s = db_.reader();
    std::vector<BestView> out;
    for (const auto& r :
         s->query("SELECT board, score, hidden FROM bests WHERE player = $1 ORDER BY board", {player})) {
        BestView b{r[0].str(), static_cast<int>(r[1].i64()), 0};
        if (r[2].i64() == 0) b.rank = rankOf(*s, b.board, b.score);
        out.push_back(std::move(b));
    }
    return out;
}

bool Store::setHidden(std::int64_t player, bool hidden) {
    std::vector<std::string> boards;
    const bool found = write([&](Session& s) {
        boards.clear();
        const auto p = s.query("SELECT hidden FROM players WHERE id = $1 {LOCK}", {player});
        if (p.empty()) return false;
        if ((p[0][0].i64() != 0) == hidden) return true;
        const std::int64_t flag = hidden ? 1 : 0;
        s.query("UPDATE players SET hidden = $2 WHERE id = $1", {player, flag});
        auto rows = s.query("SELECT board, score FROM bests WHERE player = $1 {LOCK}", {player});
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a[0].str() != b[0].str() ? a[0].str() < b[0].str() : a[1].i64() < b[1].i64();
        });
        for (const auto& r : rows) {
            addCount(s, r[0].str(), static_cast<int>(r[1].i64()), hidden ? -1 : 1);
            addSize(s, r[0].str(), hidden ? -1 : 1);
            boards.push_back(r[0].str());
        }
        s.query("UPDATE bests SET hidden = $2 WHERE player = $1", {player, flag});
        return true;
    });
    for (const auto& b : boards) changed(b);
    return found;
}

bool Store::renamePlayer(std::int64_t player, const std::string& name) {
    std::vector<std::string> boards;
    const bool found = write([&](Session& s) {
        boards.clear();
        const auto p = s.query("SELECT hidden FROM players WHERE id = $1 {LOCK}", {player});
        if (p.empty()) return false;
        s.query("UPDATE players SET name = $2 WHERE id = $1", {player, name});
        // The boards that show the name: their pages kept in memory are stale now.
        for (const auto& r :
             s.query("UPDATE board_sizes SET version = version + 1"
                     " WHERE board IN (SELECT board FROM bests WHERE player = $1 AND hidden = 0) RETURNING board",
                     {player}))
            boards.push_back(r[0].str());
        return true;
    });
    for (const auto& b : boards) changed(b);
    return found;
}

bool Store::deletePlayer(std::int64_t player) {
    std::vector<std::string> boards;
    const bool found = write([&](Session& s) {
        boards.clear();
        const auto p = s.query("SELECT hidden FROM players WHERE id = $1 {LOCK}", {player});
        if (p.empty()) return false;
        for (const auto& r : s.query(
                 "SELECT board, score FROM bests WHERE player = $1 AND hidden = 0 ORDER BY board {LOCK}", {player})) {
            addCount(s, r[0].str(), static_cast<int>(r[1].i64()), -1);
            addSize(s, r[0].str(), -1);
            boards.push_back(r[0].str());
        }
        // Every row of theirs: bests, runs (their codes), tickets and the player.
        s.query("DELETE FROM bests WHERE player = $1", {player});
        s.query("DELETE FROM runs WHERE player = $1", {player});
        s.query("DELETE FROM tickets WHERE player = $1", {player});
        s.query("DELETE FROM players WHERE id = $1", {player});
        return true;
    });
    for (const auto& b : boards) changed(b);
    return found;
}

std::int64_t Store::boardVersion(const std::string& board) {
    auto s = db_.reader();
    const auto r = s->query("SELECT version FROM board_sizes WHERE board = $1", {board});
    return r.empty() ? 0 : r[0][0].i64();
}

void Store::fillBoard(const std::string& board, std::int64_t players, int maxScore, std::uint64_t seed) {
    if (boardSize(board) != 0) throw std::invalid_argument("a board is filled only while empty");
    write([&](Session& s) {
        const std::string tag = "fill-" + board + "-";
        s.query(
            "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < $1)"
            " INSERT INTO players (name, token_hash, created) SELECT 'p' || n, CAST($2 AS TEXT) || n, 0 FROM k",
            {players, tag});
        // Scores spread by a multiplicative hash of the player's number; runs numbered below
        // every real run, in the players' order.
        s.query(
            "INSERT INTO bests (board, player, score, run, hidden)"
            " SELECT $1, id, (id * 2654435761 + $3) % $4, id - 4000000000000, 0 FROM players"
            " WHERE token_hash LIKE CAST($2 AS TEXT) || '%'",
            {board, tag, static_cast<std::int64_t>(seed % 1000003), static_cast<std::int64_t>(maxScore)});
        s.query(
            "INSERT INTO score_counts (board, score, n) SELECT board, score, COUNT(*) FROM bests WHERE board = $1"
            " GROUP BY board, score ON CONFLICT (board, score) DO UPDATE SET n = score_counts.n + EXCLUDED.n",
            {board});
        addSize(s, board, static_cast<int>(players));
    });
}

}  // namespace server
