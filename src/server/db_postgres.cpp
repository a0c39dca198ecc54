// PostgreSQL through libpqxx: a pool of connections per direction, each statement prepared
// once per connection and run with its parameters bound.
#include <pqxx/pqxx>

#include <unordered_map>

#include "server/db.h"
#include "server/pool.h"

namespace server {

namespace {

// Runs SQL for sessions that each borrow one connection and give it back when destroyed. With no
// transaction open a query commits by itself; between begin and commit it joins the open one.
// Deadlocks and serialization failures in a query come out as Contention, which the store's loops
// retry, and a broken unique key as std::invalid_argument, which they let through. Plain and lazy
// writers draw on separate pools because the flush setting belongs to the connection.
struct PgConn {
    PgConn(const std::string& url, bool flush) : c(url) {
        // Commits on this connection return before their log is flushed; PostgreSQL's log
        // writer flushes it within a fraction of a second.
        if (!flush) pqxx::nontransaction(c).exec("SET synchronous_commit = off");
    }
    pqxx::connection c;
    std::unordered_map<std::string, std::string> prepared;  // SQL -> statement name

    // The cache is keyed by the SQL before dialect fills its braces. Names count up from the
    // cache's size, s0, then s1, and stay unique because no entry is ever removed. A prepare that
    // throws adds no entry, so the next use tries again.
    const std::string& statement(const std::string& sql) {
        if (auto it = prepared.find(sql); it != prepared.end()) return it->second;
        std::string name = "s" + std::to_string(prepared.size());
        c.prepare(name, dialect(sql, true));
        return prepared.emplace(sql, std::move(name)).first->second;
    }
};

// Copies the cells, so the rows outlive the driver's result. A NULL stays a Cell without text,
// distinct from empty text.
Rows rowsOf(const pqxx::result& r) {
    Rows rows;
    rows.reserve(r.size());
    for (const auto& row : r) {
        Row out(row.size());
        for (pqxx::row::size_type c = 0; c < row.size(); ++c)
            if (!row[c].is_null()) out[static_cast<std::size_t>(c)].text = row[c].c_str();
        rows.push_back(std::move(out));
    }
    return rows;
}

class PgSession : public Session {
public:
    explicit PgSession(ConnectionPool<PgConn>& pool) : pool_(pool), c_(pool.take()) {}
    ~PgSession() override {
        // The transaction refers to the connection, so it must end before another session can take
        // that connection.
        tx_.reset();  // an open transaction rolls back
        pool_.give(std::move(c_));
    }
    Rows query(const std::string& sql, const std::vector<Param>& params) override {
        // Numbers travel as decimal text, 42 as "42"; PostgreSQL takes each parameter's type from
        // the statement.
        std::vector<std::string> text;
        text.reserve(params.size());
        for (const auto& p : params)
            text.push_back(std::holds_alternative<std::int64_t>(p) ? std::to_string(std::get<std::int64_t>(p))
                                                                   : std::get<std::string>(p));
        try {
            const std::string& name = c_->statement(sql);
            if (tx_) return rowsOf(tx_->exec_prepared(name, pqxx::prepare::make_dynamic_params(text)));
            // Store::finishRun and Store::acceptRun rely on this: their one statement is a whole
            // transaction without begin or commit.
            pqxx::nontransaction once(c_->c);
            return rowsOf(once.exec_prepared(name, pqxx::prepare::make_dynamic_params(text)));
        } catch (const pqxx::deadlock_detected& e) {
            throw Contention(e.what());
        } catch (const pqxx::serialization_failure& e) {
            throw Contention(e.what());
        } catch (const pqxx::unique_violation& e) {
            throw std::invalid_argument(e.what());
        }
    }
    void execute(const std::string& sql) override {
        if (tx_) {
            tx_->exec(dialect(sql, true));
            return;
        }
        pqxx::nontransaction once(c_->c);
        once.exec(dialect(sql, true));
    }
    // libpqxx allows one transaction at a time on a connection, so the last one must have ended.
    void begin() override { tx_ = std::make_unique<pqxx::work>(c_->c); }
    void commit() override {
        try {
            tx_->commit();
        } catch (const pqxx::serialization_failure& e) {
            tx_.reset();
            throw Contention(e.what());
        }
        tx_.reset();
    }
    void rollback() override { tx_.reset(); }

private:
    ConnectionPool<PgConn>& pool_;
    std::unique_ptr<PgConn> c_;
    // Null while no transaction is open; query and execute choose their path by it.
    std::unique_ptr<pqxx::work> tx_;
};

class PgDb : public Db {
public:
    PgDb(const std::string& url, int readers, int writers) : writerCount_(writers) {
        try {
            for (int i = 0; i < readers; ++i) readers_.add(std::make_unique<PgConn>(url, true));
            // Each writer costs two connections: 4 readers and 2 writers open 8 in all.
            for (int i = 0; i < writers; ++i) {
                writers_.add(std::make_unique<PgConn>(url, true));
                lazyWriters_.add(std::make_unique<PgConn>(url, false));
            }
        } catch (const pqxx::broken_connection& e) {
            // The message names the host and port, never the password.
            throw std::runtime_error(std::string("cannot connect to PostgreSQL: ") + e.what());
        }
    }
    std::unique_ptr<Session> reader() override { return std::make_unique<PgSession>(readers_); }
    std::unique_ptr<Session> writer() override { return std::make_unique<PgSession>(writers_); }
    std::unique_ptr<Session> lazyWriter() override { return std::make_unique<PgSession>(lazyWriters_); }
    const char* engineName() const override { return "postgresql"; }
    int concurrentWriters() const override { return writerCount_; }
    // With 1, Store::commitTogether puts nothing but the caller's own write in a batch.
    std::size_t writesPerCommit() const override { return 1; }

private:
    int writerCount_;
    ConnectionPool<PgConn> readers_, writers_, lazyWriters_;
};

}  // namespace

std::unique_ptr<Db> openPostgres(const std::string& url, int readers, int writers) {
    return std::make_unique<PgDb>(url, readers, writers);
}

}  // namespace server
