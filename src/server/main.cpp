// snake-server: the leaderboard. `snake-server --help` lists its settings; `snake-server admin
// hide|restore PLAYER --db URL` takes a player off every board and puts them back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "server/api.h"
#include "server/db.h"
#include "server/store.h"

namespace {

// Turns the command line into server::Options, then either hides or restores one player in the
// database or hands over to server::serve. Settings are read left to right and a later one
// overwrites an earlier one. Defaults that depend on --data are filled in after the loop, so it
// may stand anywhere. Mistakes in the settings print this text and exit with 2; exceptions from
// the work itself print one message and exit with 1.
constexpr const char* kUsage =
    "usage: snake-server [--listen HOST:PORT] [--web DIR] [--db sqlite:FILE|postgresql://...]\n"
    "                    [--data DIR] [--secret-file FILE] [--scenes DIR] [--verifiers N] [--queue N]\n"
    "                    [--http-threads N] [--ticket-seconds N] [--clock-slack SECONDS]\n"
    "                    [--requeue-seconds N]\n"
    "                    [--limit-runs N] [--limit-tickets N] [--limit-players N] [--limit-reads N]\n"
    "                    [--limit-names N] [--page-trust-ms N]\n"
    "       snake-server admin hide|restore PLAYER [--db URL | --data DIR]\n"
    "Port 0 picks a free port; the first line printed says which. The limits are requests a\n"
    "minute per player or address; 0 turns one off. --data (default snake-server-data) holds the\n"
    "default SQLite file and the key file that seeds tickets. --page-trust-ms bounds how long a\n"
    "board's first page kept in memory goes unchecked against changes by other processes (by\n"
    "default 0 on SQLite, 100 on PostgreSQL).\n";

// Follows Linux's link to the running program, so that /opt/snake/snake-server looks for
// /opt/snake/scenes wherever it is started from. If the link cannot be read, the current folder
// stands in.
std::filesystem::path exeDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

// Writes to stderr, which leaves stdout to the help text and the results; main returns the value
// as its exit code.
int fail(const std::string& why) {
    std::fprintf(stderr, "snake-server: %s\n%s", why.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    server::Options o;
    std::filesystem::path data = "snake-server-data";
    std::string db, secretFile;
    o.scenes = exeDir() / "scenes";
    bool admin = false;
    std::vector<std::string> words;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Takes the next argument and moves i past it, so call it once per setting. It does
            // not look at what it takes: in "--web --db" the folder is "--db".
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
                return args[++i];
            };
            if (a == "--help" || a == "-h") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (a == "--listen") {
                const std::string v = value();
                // The last colon splits host from port, so an IPv6 host keeps its own:
                // "[::1]:8080" gives "[::1]" and 8080.
                const auto colon = v.rfind(':');
                if (colon == std::string::npos) throw std::invalid_argument("--listen takes HOST:PORT");
                o.host = v.substr(0, colon);
                o.port = std::stoi(v.substr(colon + 1));
                if (o.port < 0 || o.port > 65535) throw std::invalid_argument("a port is 0 to 65535");
            } else if (a == "--web") {
                o.web = value();
            } else if (a == "--db") {
                db = value();
            } else if (a == "--data") {
                data = value();
            } else if (a == "--secret-file") {
                secretFile = value();
            } else if (a == "--scenes") {
                o.scenes = value();
            } else if (a == "--verifiers") {
                o.verifiers = std::stoi(value());
            } else if (a == "--queue") {
                o.queue = static_cast<std::size_t>(std::stoul(value()));
            } else if (a == "--http-threads") {
                // Raised to 2 when less is asked for, rather than refused: 1 becomes 2.
                o.httpThreads = std::max(2, std::stoi(value()));
            } else if (a == "--ticket-seconds") {
                o.ticketSeconds = std::stoll(value());
            } else if (a == "--requeue-seconds") {
                o.requeueSeconds = std::max<std::int64_t>(1, std::stoll(value()));
            } else if (a == "--clock-slack") {
                o.clockSlack = std::stod(value());
            } else if (a == "--limit-runs") {
                o.limits.runs = std::stod(value());
            } else if (a == "--limit-tickets") {
                o.limits.tickets = std::stod(value());
            } else if (a == "--limit-players") {
                o.limits.players = std::stod(value());
            } else if (a == "--limit-reads") {
                o.limits.reads = std::stod(value());
            } else if (a == "--limit-names") {
                o.limits.names = std::stod(value());
            } else if (a == "--page-trust-ms") {
                o.pageTrustMs = std::stoi(value());
            } else if (a == "admin" && i == 0) {
                admin = true;
            } else if (a.starts_with("--")) {
                throw std::invalid_argument("unknown setting " + a);
            } else {
                words.push_back(a);
            }
        }
    } catch (const std::logic_error& e) {
        return fail(e.what());
    }
    // The folder is made only when at least one default file will live in it; with both paths
    // given, --data is left untouched.
    if (db.empty() || secretFile.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(data, ec);
        // The error code is tested, not the result, because create_directories returns false for a
        // folder that is already there.
        if (ec) return fail("cannot make the data folder " + data.string());
    }
    // The prefix picks the engine in openDb; with no settings this is
    // sqlite:snake-server-data/leaderboard.db.
    if (db.empty()) db = "sqlite:" + (data / "leaderboard.db").string();
    if (secretFile.empty()) secretFile = (data / "secret").string();
    o.db = db;
    o.secretFile = secretFile;
    try {
        if (admin) {
            if (words.size() != 2 || (words[0] != "hide" && words[0] != "restore"))
                return fail("admin takes hide PLAYER or restore PLAYER");
            // One reader and one writer do for a single command. The store works through this
            // engine, so it is declared first and destroyed last.
            auto store = server::openDb(db, 1, 1);
            server::Store s(*store);
            // The database may be new or at an older version, and setHidden needs its tables.
            s.migrate();
            // A word that does not start with a number throws here and goes to the handler below,
            // so it exits without the usage text.
            const auto id = std::stoll(words[1]);
            // False means that no such player exists. Hiding a player who is hidden already
            // changes nothing and still counts as success, so the command can be repeated.
            if (!s.setHidden(id, words[0] == "hide")) {
                std::fprintf(stderr, "snake-server: no player %lld\n", static_cast<long long>(id));
                return 1;
            }
            std::printf("player %lld %s\n", static_cast<long long>(id),
                        words[0] == "hide" ? "hidden from every board" : "restored to every board");
            return 0;
        }
        // Without the admin command no plain word has a meaning: "snake-server hide 5" stops at
        // "unexpected hide" instead of starting a server.
        if (!words.empty()) return fail("unexpected " + words[0]);
        return server::serve(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "snake-server: %s\n", e.what());
        return 1;
    }
}
