// The leaderboard's storage engines behind one small interface: SQL text with numbered
// parameters ($1, $2...), always bound, never spliced; rows of text cells back. SQLite (one file,
// WAL) and PostgreSQL both speak it; the few words where their SQL differs are named in the
// text in braces and filled per engine (see dialect).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace server {

using Param = std::variant<std::int64_t, std::string>;

struct Cell {
    std::optional<std::string> text;
    std::int64_t i64() const { return text ? std::stoll(*text) : 0; }
    const std::string& str() const {
        static const std::string none;
        return text ? *text : none;
    }
};
using Row = std::vector<Cell>;
using Rows = std::vector<Row>;

// A write lost to another writer (a deadlock, a serialization failure, a busy file): the whole
// transaction may be tried again.
struct Contention : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One connection, taken from the engine's pool for as long as the session lives.
class Session {
public:
    virtual ~Session() = default;
    virtual Rows query(const std::string& sql, const std::vector<Param>& params = {}) = 0;
    // A statement with no parameters that cannot be prepared: the schema's, a table lock.
    virtual void execute(const std::string& sql) = 0;
    // A write transaction: begin, then commit; a session given back without commit rolls back.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
};

class Db {
public:
    virtual ~Db() = default;
    // Reads and writes come from separate connections, so that a read never waits for a
    // connection a verifier's write holds.
    virtual std::unique_ptr<Session> reader() = 0;
    virtual std::unique_ptr<Session> writer() = 0;
    // A writer whose commits return before they are flushed to disk: only for what can be
    // written again after a crash, a verification's result (its run, still queued on disk, is
    // verified again at the next start). The next flushed commit, or the engine's own flush
    // within a fraction of a second, makes it durable.
    virtual std::unique_ptr<Session> lazyWriter() = 0;
    virtual const char* engineName() const = 0;
    // How many write transactions can be under way at once: SQLite's one writer, or the pool.
    virtual int concurrentWriters() const = 0;
    // How many callers' writes may share one transaction. SQLite's writer holds the whole file,
    // so any writes go together safely; PostgreSQL locks rows, and writes of several players in
    // one transaction could take them in orders that deadlock, while its commits that run at
    // once already share their flush to disk.
    virtual std::size_t writesPerCommit() const = 0;
};

// "sqlite:FILE" or "postgresql://..."; throws std::runtime_error with one line otherwise.
std::unique_ptr<Db> openDb(const std::string& url, int readers, int writers);

// The SQL of one engine: {ID} an auto-numbered key column, {LOCK} a row lock in a write
// transaction (PostgreSQL's FOR UPDATE; SQLite's writers are serialized anyway), {SCHEMA} the
// lock that migrations take; a statement that starts with {POSTGRESQL} is run on PostgreSQL
// alone (SQLite has no stored functions).
std::string dialect(const std::string& sql, bool postgres);

}  // namespace server
