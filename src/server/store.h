// The leaderboard's records over either storage engine: players, tickets, runs, each board's
// bests and its kept count of players per score, from which every rank is read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/db.h"

namespace server {

struct Player {
    std::int64_t id = 0;
    std::string name;
    bool hidden = false;
    std::string tokenHash;  // only when looked up by it
};

struct Ticket {
    std::int64_t id = 0;
    std::int64_t player = 0;
    std::int64_t issued = 0, expires = 0;  // Unix seconds
    std::int64_t daily = 0;                // the daily's date as yyyymmdd, 0 for a free board
    bool used = false;
    std::int64_t run = 0;     // the run played on it, when used
    std::string runCodeHash;  // and that run's code, so that a resend of it is told its id again
};

struct RunView {
    std::int64_t id = 0;
    std::string status;  // queued, ranked or refused
    std::string reason;
    std::string board;
    int score = 0;
    std::int64_t rank = 0;  // 0 unless ranked
};

struct Entry {
    std::int64_t rank = 0;
    std::int64_t player = 0;
    std::string name;
    int score = 0;
    std::int64_t run = 0;  // the run that set it: earlier runs list first among equal scores
};

struct BestView {
    std::string board;
    int score = 0;
    std::int64_t rank = 0;  // 0 while the player is hidden
};

struct QueuedRun {
    std::int64_t id = 0;
    std::string code;
};

enum class Accept { Accepted, TicketUsed, CodeCounted };

class Store {
public:
    explicit Store(Db& db);

    // Brings the schema up to the newest version, one numbered step at a time.
    void migrate();
    int schemaVersion();

    std::int64_t createPlayer(const std::string& name, const std::string& tokenHash, std::int64_t now);
    std::optional<Player> playerByTokenHash(const std::string& tokenHash);
    std::optional<Player> player(std::int64_t id);
    std::int64_t issueTicket(std::int64_t player, std::int64_t now, std::int64_t expires, std::int64_t daily);
    std::optional<Ticket> ticket(std::int64_t id);

    // Takes the ticket and queues the run in one transaction; `id` is set when accepted.
    Accept acceptRun(std::int64_t player, std::int64_t ticket, const std::string& board, const std::string& code,
                     const std::string& codeHash, std::int64_t now, std::int64_t& id);
    // Ends a queued run: ranked (its player's best raised if it beats it) or refused with a
    // reason. A run already ended, by this process or another, is left as it is.
    void finishRun(std::int64_t id, bool ranked, const std::string& reason, int score);
    // Runs still queued that were accepted at or before `acceptedBy` (Unix seconds).
    std::vector<QueuedRun> queuedRuns(std::int64_t acceptedBy = std::numeric_limits<std::int64_t>::max());
    std::optional<RunView> run(std::int64_t id);

    // Bests in order after the one of (afterScore, afterRun); afterRun 0 starts at the top.
    // `size`, when given, gets the players on the board, read with the page.
    std::vector<Entry> top(const std::string& board, int afterScore, std::int64_t afterRun, int limit,
                           std::int64_t* size = nullptr, std::int64_t* version = nullptr);
    // The player's own entry with up to `each` entries either side; empty when they have none.
    std::vector<Entry> around(const std::string& board, std::int64_t player, int each, std::int64_t* size = nullptr);
    std::vector<BestView> bests(std::int64_t player);
    std::int64_t rankOf(Session& s, const std::string& board, int score);
    std::int64_t boardSize(const std::string& board);

    // Hidden players keep their rows but stand on no board and in no count.
    bool setHidden(std::int64_t player, bool hidden);
    bool renamePlayer(std::int64_t player, const std::string& name);
    bool deletePlayer(std::int64_t player);

    // A board's version: raised by every transaction that changes what its pages show (a best,
    // a player hidden, restored, renamed or deleted), read in the same statement as a first page.
    std::int64_t boardVersion(const std::string& board);
    // Called after each commit that changed a board, with the board, in the process that made it.
    void onBoardChanged(std::function<void(const std::string&)> f) { changed_ = std::move(f); }

    // Fills a board with `players` synthetic bests at once (the benchmarks' one million).
    void fillBoard(const std::string& board, std::int64_t players, int maxScore, std::uint64_t seed);

private:
    // `lazy`: the commit need not be flushed before it returns (see Db::lazyWriter).
    template <class F>
    auto write(F&& f, bool lazy = false);
    // Like write, but the transaction may carry other callers' writes too: one commit (one
    // flush to disk) for every write that came while the last one was being made durable.
    // Each caller returns only once its own write is committed.
    template <class F>
    auto writeTogether(F&& f, bool lazy = false);
    struct Pending {
        Pending(std::function<void(Session&)> w, bool l) : work(std::move(w)), lazy(l) {}
        std::function<void(Session&)> work;
        bool lazy = false;
        std::exception_ptr error;
        bool taken = false;  // in a batch being committed
        bool done = false;
        std::condition_variable wake;  // its own, so that a commit wakes only whom it concerns
    };
    void commitTogether(Pending& mine);
    void commitBatch(const std::vector<Pending*>& batch);
    void addCount(Session& s, const std::string& board, int score, int delta);
    void addSize(Session& s, const std::string& board, int delta);
    void changed(const std::string& board) {
        if (changed_) changed_(board);
    }
    std::int64_t ranksFor(Session& s, const std::string& board, std::vector<Entry>& rows);  // the board's size
    void next(Session& s, const std::string& board, int score, std::int64_t run, int n, bool up,
              std::vector<Entry>& out);

    Db& db_;
    const bool postgres_;
    std::function<void(const std::string&)> changed_;
    std::mutex togetherM_;
    std::vector<Pending*> waiting_;
    int committing_ = 0;  // batches being written now, at most db_.concurrentWriters()
};

}  // namespace server
