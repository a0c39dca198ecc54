// SQLite in WAL mode: readers never wait for the writer; one writing connection per process,
// and a busy timeout for another process on the same file.
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/db.h"
#include "server/pool.h"

namespace server {

namespace {

class SqliteConn {
public:
    explicit SqliteConn(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open the database " + file + ": " + why);
        }
        sqlite3_busy_timeout(db_, 5000);
        run("PRAGMA journal_mode=WAL", {});
        // An answered 202 is on disk: a run accepted is never lost to a crash of the machine.
        run("PRAGMA synchronous=FULL", {});
        flushed_ = true;
        run("PRAGMA foreign_keys=ON", {});
        // Copying the log back into the file is the checkpointer's job, off every request's path.
        run("PRAGMA wal_autocheckpoint=0", {});
    }
    ~SqliteConn() {
        for (auto& [sql, st] : cache_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    // A commit flushes the log to disk, or leaves it to the next that does (or the
    // checkpointer's): the log is written in order, so a flush makes every commit before it
    // durable too.
    void flushCommits(bool flush) {
        if (flush == flushed_) return;
        run(flush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", {});
        flushed_ = flush;
    }
    SqliteConn(const SqliteConn&) = delete;
    SqliteConn& operator=(const SqliteConn&) = delete;

    Rows run(const std::string& sql, const std::vector<Param>& params) {
        sqlite3_stmt* st = statement(sql);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int at = sqlite3_bind_parameter_index(st, name.c_str());
            if (at == 0) continue;
            if (const auto* n = std::get_if<std::int64_t>(&params[i]))
                sqlite3_bind_int64(st, at, *n);
            else {
                const auto& s = std::get<std::string>(params[i]);
                sqlite3_bind_text(st, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
        Rows rows;
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                const std::string why = sqlite3_errmsg(db_);
                sqlite3_reset(st);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw Contention(why);
                if ((rc & 0xff) == SQLITE_CONSTRAINT) throw std::invalid_argument(why);
                throw std::runtime_error("database: " + why);
            }
            Row row(static_cast<std::size_t>(sqlite3_column_count(st)));
            for (int c = 0; c < static_cast<int>(row.size()); ++c)
                if (sqlite3_column_type(st, c) != SQLITE_NULL)
                    row[static_cast<std::size_t>(c)].text =
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
            rows.push_back(std::move(row));
        }
        sqlite3_reset(st);
        return rows;
    }

private:
    sqlite3_stmt* statement(const std::string& sql) {
        if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        const std::string text = dialect(sql, false);
        if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &st,
                               nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
        cache_.emplace(sql, st);
        return st;
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
    bool flushed_ = false;
};

class SqliteSession : public Session {
public:
    SqliteSession(ConnectionPool<SqliteConn>& pool, bool writes, bool flush = true)
        : pool_(pool), c_(pool.take()), writes_(writes) {
        if (writes_) c_->flushCommits(flush);
    }
    ~SqliteSession() override {
        if (open_) {
            try {
                c_->run("ROLLBACK", {});
            } catch (...) {  // the connection goes back as it is: the next BEGIN says so
            }
        }
        pool_.give(std::move(c_));
    }
    Rows query(const std::string& sql, const std::vector<Param>& params) override { return c_->run(sql, params); }
    void execute(const std::string& sql) override { c_->run(sql, {}); }
    void begin() override {
        // IMMEDIATE takes the write lock at once, so that a transaction never fails half-way
        // for want of it.
        c_->run(writes_ ? "BEGIN IMMEDIATE" : "BEGIN", {});
        open_ = true;
    }
    void commit() override {
        c_->run("COMMIT", {});
        open_ = false;
    }
    void rollback() override {
        c_->run("ROLLBACK", {});
        open_ = false;
    }

private:
    ConnectionPool<SqliteConn>& pool_;
    std::unique_ptr<SqliteConn> c_;
    bool writes_;
    bool open_ = false;
};

class SqliteDb : public Db {
public:
    SqliteDb(const std::string& file, int readers) {
        writers_.add(std::make_unique<SqliteConn>(file));
        for (int i = 0; i < readers; ++i) readers_.add(std::make_unique<SqliteConn>(file));
        checkpointer_ = std::thread([this, c = std::make_unique<SqliteConn>(file)]() mutable {
            std::unique_lock lock(m_);
            while (!cv_.wait_for(lock, std::chrono::milliseconds(250), [&] { return stopping_; })) {
                try {
                    // PASSIVE waits for nobody: what readers still need stays in the log.
                    c->run("PRAGMA wal_checkpoint(PASSIVE)", {});
                } catch (const std::exception&) {  // busy now; the next round takes it
                }
            }
        });
    }
    ~SqliteDb() override {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        checkpointer_.join();
    }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    std::unique_ptr<Session> reader() override { return std::make_unique<SqliteSession>(readers_, false); }
    std::unique_ptr<Session> writer() override { return std::make_unique<SqliteSession>(writers_, true); }
    std::unique_ptr<Session> lazyWriter() override { return std::make_unique<SqliteSession>(writers_, true, false); }
    const char* engineName() const override { return "sqlite"; }
    int concurrentWriters() const override { return 1; }
    std::size_t writesPerCommit() const override { return 64; }

private:
    ConnectionPool<SqliteConn> writers_, readers_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Db> openSqlite(const std::string& file, int readers) {
    return std::make_unique<SqliteDb>(file, readers);
}

}  // namespace server
