#include "server/db.h"

namespace server {

std::unique_ptr<Db> openSqlite(const std::string& file, int readers);
std::unique_ptr<Db> openPostgres(const std::string& url, int readers, int writers);

std::unique_ptr<Db> openDb(const std::string& url, int readers, int writers) {
    if (url.starts_with("sqlite:")) return openSqlite(url.substr(7), readers);
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) return openPostgres(url, readers, writers);
    throw std::runtime_error("--db takes sqlite:FILE or postgresql://...");
}

std::string dialect(const std::string& sql, bool postgres) {
    constexpr std::string_view kOnly = "{POSTGRESQL}";
    if (sql.starts_with(kOnly)) return postgres ? sql.substr(kOnly.size()) : "SELECT 1";
    std::string out;
    out.reserve(sql.size() + 16);
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql.compare(i, 4, "{ID}") == 0) {
            // Never reused, so that a ticket's number (and so its seed) is never handed out twice.
            out += postgres ? "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
            i += 3;
        } else if (sql.compare(i, 8, "{SCHEMA}") == 0) {
            // Two servers starting at once on one PostgreSQL migrate one after the other.
            out += postgres ? "LOCK TABLE schema_version IN EXCLUSIVE MODE" : "SELECT 1";
            i += 7;
        } else if (sql.compare(i, 6, "{LOCK}") == 0) {
            if (postgres) out += "FOR UPDATE";
            i += 5;
        } else {
            out += sql[i];
        }
    }
    return out;
}

}  // namespace server
