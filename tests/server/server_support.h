// What the server's tests and benchmark share: a real snake-server process on a free loopback
// port, a fresh database of the engine under test, an HTTP client, and games played by the
// test bot on a ticket's seed, as a player's game would be.
#pragma once

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game/replay/replay_code.h"
#include "game/settings/switches.h"
#include "support/bot.h"
#include "support/harness.h"

namespace server_test {

using json = nlohmann::json;

inline bool postgres() {
    const char* e = std::getenv("SNAKE_TEST_DB");
    return e && std::string(e).starts_with("postgresql://");
}

// A scratch folder for the run's files: SQLite databases, key files, logs, an app folder.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("snake-server-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// A database nobody else uses: a new SQLite file, or a new database on the script's PostgreSQL.
inline std::string freshDb(bool onPostgres = postgres()) {
    static std::atomic<int> n{0};
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(n++);
    if (!onPostgres) return "sqlite:" + (scratch() / (name + ".db")).string();
    const std::string base = std::getenv("SNAKE_TEST_DB");
    pqxx::connection c(base);
    pqxx::nontransaction w(c);
    w.exec("CREATE DATABASE " + w.quote_name(name));
    return base.substr(0, base.rfind('/') + 1) + name;
}

struct Answer {
    int status = 0;
    json body;
    std::string retryAfter;
};

class Server {
public:
    // Starts snake-server on 127.0.0.1:0 with `args` besides --listen, --db and its key file;
    // waits for its first line.
    explicit Server(const std::string& db, std::vector<std::string> args = {}, const std::string& keyFile = "")
        : db_(db) {
        static std::atomic<int> n{0};
        const int id = n++;
        log_ = scratch() / ("server-" + std::to_string(id) + ".log");
        const std::string key = keyFile.empty() ? (scratch() / "key").string() : keyFile;
        std::vector<std::string> all = {
            SNAKE_SERVER_BINARY, "--listen",         "127.0.0.1:0", "--db", db, "--secret-file", key,
            "--scenes",          SNAKE_SOURCE_SCENES};
        all.insert(all.end(), args.begin(), args.end());
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            close(out[0]);
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        if (!line.starts_with(prefix)) throw std::runtime_error("snake-server did not start: '" + line + "'\n" + log());
        port_ = std::stoi(line.substr(prefix.size()));
    }
    ~Server() { stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int stop() {
        if (pid_ <= 0) return 0;
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    // Gone at once, as a crashed machine goes: nothing it held in memory is finished.
    void kill9() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& db() const { return db_; }
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Answer call(const std::string& method, const std::string& path, const json& body = nullptr,
                const std::string& token = "") const {
        httplib::Client cli("127.0.0.1", port_);
        cli.set_read_timeout(30, 0);
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        const std::string text = body.is_null() ? "" : body.dump();
        httplib::Result r = method == "GET"      ? cli.Get(path, h)
                            : method == "DELETE" ? cli.Delete(path, h)
                            : method == "PUT"    ? cli.Put(path, h, text, "application/json")
                                                 : cli.Post(path, h, text, "application/json");
        if (!r) throw std::runtime_error("no answer to " + method + " " + path);
        Answer a{r->status, json::parse(r->body, nullptr, false), r->get_header_value("Retry-After")};
        return a;
    }
    Answer get(const std::string& path) const { return call("GET", path); }
    Answer post(const std::string& path, const json& body, const std::string& token = "") const {
        return call("POST", path, body, token);
    }

private:
    std::string db_;
    std::filesystem::path log_;
    pid_t pid_ = 0;
    int port_ = 0;
};

struct Player {
    std::int64_t id = 0;
    std::string token;
};

inline Player newPlayer(const Server& s, const std::string& name) {
    const auto a = s.post("/api/v1/players", {{"name", name}});
    if (a.status != 201) throw std::runtime_error("no player: " + a.body.dump());
    return {a.body["id"].get<std::int64_t>(), a.body["token"].get<std::string>()};
}

struct TicketGiven {
    std::int64_t id = 0;
    std::uint64_t seed = 0;
    std::int64_t expires = 0;
};

inline TicketGiven takeTicket(const Server& s, const Player& p, bool daily = false) {
    const auto a = s.post("/api/v1/tickets", daily ? json{{"daily", true}} : json::object(), p.token);
    if (a.status != 201) throw std::runtime_error("no ticket: " + a.body.dump());
    return {a.body["ticket"].get<std::int64_t>(), std::stoull(a.body["seed"].get<std::string>()),
            a.body["expires"].get<std::int64_t>()};
}

struct Game {
    std::string code;
    int score = 0;
    long steps = 0;
    double gameSeconds = 0;
};

// The test bot plays `map` headless on `seed` until its game is over, steering with the arrow
// keys; it gives up (seeks its death) after `giveUpAfter` steps. With the relaxed rules chosen
// on the settings screen, the board waits for a first move: the arrow of the snake's heading.
inline Game playGame(const std::string& map, std::uint64_t seed, long giveUpAfter, int eatUntil = INT_MAX,
                     bool relaxed = false) {
    auto store = std::make_unique<engine::MemoryStore>();
    store->set("firstGameHint", 1);
    game::setSwitch(*store, game::Switch::Relaxed, relaxed);
    testing_support::Harness h(game::replay::sceneOfMap(map), seed, {SNAKE_SOURCE_SCENES}, nullptr, std::move(store));
    testing_support::Bot bot(eatUntil, giveUpAfter);
    std::string code;
    for (long f = 0; f < 2000000 && code.empty(); ++f) {
        const bool waiting = h.map().stepsTaken() == 0 && f > 2 && f % 30 == 0;
        h.e->frame(testing_support::kDt, waiting ? testing_support::key(engine::Key::Up) : bot.next(h.map()));
        code = game::gameState(*h.e).replay.lastCode;
    }
    if (code.empty()) throw std::runtime_error("the bot's game did not end");
    return {code, h.map().score(), h.map().stepsTaken(), h.e->clock.gameTime};
}

// Waits for a run to end; its last answer.
inline Answer settled(const Server& s, std::int64_t run) {
    Answer a;
    for (int i = 0; i < 3000; ++i) {
        a = s.get("/api/v1/runs/" + std::to_string(run));
        if (a.status != 200) return a;
        const auto st = a.body.find("status");
        if (st == a.body.end() || !st->is_string() || st->get_ref<const std::string&>() != "queued") return a;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return a;
}

// The seconds a game of `steps` steps needs before its ticket is old enough to take it.
inline void waitForGate(long steps, double stepsPerSecond, std::chrono::steady_clock::time_point ticketAt) {
    const auto need = std::chrono::duration<double>(static_cast<double>(steps) / stepsPerSecond + 1.2);
    std::this_thread::sleep_until(ticketAt + std::chrono::duration_cast<std::chrono::steady_clock::duration>(need));
}

}  // namespace server_test
