// The leaderboard server's figures, each beside a floor run on the same machine at the same
// time: verified ten-minute runs a second per core through the whole server path (against the
// verifier called directly), the reads at one million bests and the recording of a new best
// (against the cheapest request and the cheapest write on the same path), and the reads during
// a flood that keeps the queue full (against the same reads idle), with every accepted run
// accounted for. SQLite always; PostgreSQL when SNAKE_TEST_DB names one (`make bench-server`
// starts it). Traffic goes to 127.0.0.1 only, a bounded number of requests.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <future>
#include <random>

#include "server/crypto.h"
#include "server/server_support.h"
#include "server/store.h"
#include "server/verifier.h"

using namespace server_test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kGames = 256;      // ten-minute games, one per ticket
constexpr int kSenders = 16;     // players sending runs at once in the throughput figure
constexpr int kBests = 1000000;  // bests on the board read
constexpr int kSamples = 2000;   // requests per read figure
constexpr int kNewBests = 400;   // new bests recorded
constexpr int kMaxScore = 3000;  // scores spread over this many values
const char* kBoard = "MapEasy-r1";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

struct Played {
    Game game;
};

// Ten minutes of the bot on Easy, which stops eating at 150 points so the snake stays slow
// enough for the game to last.
std::vector<Played> tenMinuteGames(const std::string& key) {
    std::vector<Played> out(kGames);
    const auto play = [&](int i) {
        const std::uint64_t seed = server::keyedHash64(key, "ticket:" + std::to_string(i + 1));
        out[static_cast<std::size_t>(i)].game = playGame("MapEasy", seed, 9800, 150);
    };
    play(0);  // the game's behaviours register on this thread before any other starts
    std::vector<std::future<void>> work;
    const int threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2);
    std::atomic<int> next{1};
    for (int t = 0; t < threads; ++t)
        work.push_back(std::async(std::launch::async, [&] {
            for (int i; (i = next++) < kGames;) play(i);
        }));
    for (auto& w : work) w.get();
    return out;
}

std::vector<std::string> baseArgs() {
    return {"--limit-runs",  "0", "--limit-tickets", "0",     "--limit-players", "0",
            "--limit-reads", "0", "--clock-slack",   "100000"};
}

// Takes the tickets 1..n in order, so that each seed is the one its game was played on.
Player withTickets(const Server& s, const std::vector<Played>& games) {
    const Player p = newPlayer(s, "Bench");
    for (std::size_t i = 0; i < games.size(); ++i) {
        const auto t = takeTicket(s, p);
        if (t.id != static_cast<std::int64_t>(i + 1) || game::replay::decode(games[i].game.code).replay->seed != t.seed)
            throw std::runtime_error("the tickets did not come in order");
    }
    return p;
}

// A player's app keeps its connection to the server open from one run to the next.
httplib::Client keptAlive(const Server& s) {
    httplib::Client cli("127.0.0.1", s.port());
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);  // a request's head and body leave at once, as a phone's do
    cli.set_read_timeout(30, 0);
    return cli;
}

Answer sendRun(httplib::Client& cli, const Player& p, const std::vector<Played>& games, std::size_t i) {
    const json body{{"code", games[i].game.code}, {"ticket", static_cast<std::int64_t>(i + 1)}};
    const auto r = cli.Post("/api/v1/runs", {{"Authorization", "Bearer " + p.token}}, body.dump(), "application/json");
    if (!r) throw std::runtime_error("no answer to a run sent");
    return {r->status, json::parse(r->body, nullptr, false), r->get_header_value("Retry-After")};
}

// Every accepted run's end; the runs still queued after the wait count as lost.
struct Ends {
    int ranked = 0, refused = 0, lost = 0;
};
Ends ends(const Server& s, const std::vector<std::int64_t>& ids) {
    Ends e;
    for (const auto id : ids) {
        const auto a = settled(s, id);
        const std::string st = a.status == 200 ? a.body["status"].get<std::string>() : std::string();
        (st == "ranked" ? e.ranked : st == "refused" ? e.refused : e.lost)++;
    }
    return e;
}

// The CPU time every thread of a process has spent so far (HTTP, JSON, checks, database,
// verifiers), from the scheduler's count per thread; with `verifiers`, only the threads named
// so.
double cpuSeconds(pid_t pid, bool verifiers = false) {
    double ns = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream name(task.path() / "comm");
        std::string comm;
        std::getline(name, comm);
        if (verifiers && comm != "verifier") continue;
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0;
        if (in >> onCpu) ns += onCpu;
    }
    return ns / 1e9;
}

// The same codes through the verifier alone on `threads` threads at once, as the server's
// verifiers run: runs per CPU-second of those threads.
double directOnThreads(const server::Verifier& verifier, const std::vector<Played>& games, int threads) {
    std::atomic<std::size_t> next{0};
    std::vector<std::future<double>> work;
    for (int t = 0; t < threads; ++t)
        work.push_back(std::async(std::launch::async, [&] {
            timespec a{}, b{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            for (std::size_t i; (i = next++) < games.size();) {
                const auto o = verifier.replayCode(games[i].game.code);
                if (!o.error.empty() || !o.over || o.score != games[i].game.score)
                    throw std::runtime_error("a game did not verify");
            }
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
        }));
    double cpu = 0;
    for (auto& w : work) cpu += w.get();
    return static_cast<double>(games.size()) / cpu;
}

void throughput(const server::Verifier& verifier, const std::string& engine, const std::string& db,
                const std::vector<Played>& games, double floorPerCore) {
    const int verifiers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4);
    const double floorParallel = directOnThreads(verifier, games, verifiers);
    auto args = baseArgs();
    for (std::string a :
         {std::string("--verifiers"), std::to_string(verifiers), std::string("--queue"), std::string("1024")})
        args.push_back(a);
    Server s(db, args);
    const Player p = withTickets(s, games);
    const double cpu0 = cpuSeconds(s.pid()), verifying0 = cpuSeconds(s.pid(), true);
    const auto t0 = Clock::now();
    // Sent by many players at once; the time runs until the health line shows the queue empty.
    std::vector<std::int64_t> ids(games.size());
    std::vector<std::future<void>> clients;
    std::atomic<std::size_t> next{0};
    for (int k = 0; k < kSenders; ++k)
        clients.push_back(std::async(std::launch::async, [&] {
            auto cli = keptAlive(s);
            for (std::size_t i; (i = next++) < games.size();) {
                const auto a = sendRun(cli, p, games, i);
                if (a.status != 202) throw std::runtime_error("not accepted: " + a.body.dump());
                ids[i] = a.body["id"];
            }
        }));
    for (auto& c : clients) c.get();
    // Looked at every 2 ms on one kept connection, so that the looking costs the server little
    // (its CPU is counted) and the clock stops at most 2 ms late.
    auto cli = keptAlive(s);
    while (json::parse(cli.Get("/api/v1/health")->body)["queue"] != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpuSeconds(s.pid()) - cpu0, verifying = cpuSeconds(s.pid(), true) - verifying0;
    if (verifying <= 0 || verifying > cpu) throw std::runtime_error("the verifiers' threads were not told apart");
    const Ends e = ends(s, ids);
    if (e.ranked != static_cast<int>(ids.size())) throw std::runtime_error("a run sent was not ranked");
    const auto runs = static_cast<double>(ids.size());
    // Per core, counted two ways: over the CPU time of every thread of the server (what a core
    // buys), and over the wall time of each verifier thread (what the pool is sized by).
    const double perCpuSecond = runs / cpu, perVerifier = runs / seconds / verifiers;
    std::printf(
        "%-10s verified ten-minute runs a second per core, through the server: %.1f per CPU-second of all the "
        "server's threads (%.3f s of CPU), %.1f a second per verifier thread (%d verifiers, %d senders, %.3f s); %d "
        "ranked, %d refused, %d lost; the verifier called directly: %.1f on one thread, %.1f per CPU-second on %d "
        "threads at once; ratios to the one thread %.2f, %.2f; goal 1000; per run %.3f ms of CPU on the verifiers' "
        "threads (the replay and the ranking), %.3f ms on the others (HTTP, checks, accepting)\n",
        engine.c_str(), perCpuSecond, cpu, perVerifier, verifiers, kSenders, seconds, e.ranked, e.refused, e.lost,
        floorPerCore, floorParallel, verifiers, perCpuSecond / floorPerCore, perVerifier / floorPerCore,
        verifying / runs * 1000, (cpu - verifying) / runs * 1000);
}

// `before` runs ahead of each request, outside its time; `check` says whether an answer is what
// the row measures.
std::vector<double> timedGets(const Server& s, const std::function<std::string(int)>& path, int n,
                              const std::function<bool(const json&)>& check = {},
                              const std::function<void(int)>& before = {}) {
    httplib::Client cli("127.0.0.1", s.port());
    cli.set_keep_alive(true);
    std::vector<double> t;
    t.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string at = path(i);
        if (before) before(i);
        const auto t0 = Clock::now();
        const auto r = cli.Get(at);
        t.push_back(ms(Clock::now() - t0));
        // Measured only if it answered what it was asked: a board page, a place, the health.
        if (!r || r->status != 200 || r->body.size() < 10) throw std::runtime_error("no answer to " + at);
        if (check && !check(json::parse(r->body))) throw std::runtime_error("not the answer measured: " + at);
    }
    return t;
}

// The board's first page of 50 at a million bests, its ranks from 1.
bool firstPage(const json& page) {
    const auto& e = page["entries"];
    return page["of"] == kBests && e.size() == 50 && e[0]["rank"] == 1 && e[49]["rank"] >= 1;
}

void millionBests(const std::string& engine, const std::string& db) {
    {
        auto d = server::openDb(db, 1, 1);
        server::Store store(*d);
        store.migrate();
        const auto t0 = Clock::now();
        store.fillBoard(kBoard, kBests, kMaxScore, 7);
        if (store.boardSize(kBoard) != kBests) throw std::runtime_error("the board was not filled");
        std::printf("%-10s one million bests written in %.1f s\n", engine.c_str(),
                    std::chrono::duration<double>(Clock::now() - t0).count());
    }
    Server s(db, baseArgs());
    std::mt19937_64 rng(11);
    const auto anyPlayer = [&](int) { return std::uniform_int_distribution<std::int64_t>(1, kBests)(rng); };
    const std::string board = std::string("/api/v1/boards/") + kBoard;
    timedGets(
        s, [&](int) { return board + "/top?limit=50"; }, 200);  // warm
    const auto floor = p99(timedGets(
        s, [](int) { return std::string("/api/v1/health"); }, kSamples));
    const auto top = p99(timedGets(
        s, [&](int) { return board + "/top?limit=50"; }, kSamples, firstPage));
    const auto deep = p99(timedGets(
        s, [&](int i) { return board + "/top?limit=50&after=" + std::to_string(kMaxScore / 2 - i % 100) + ".-1"; },
        kSamples));
    const auto around = p99(timedGets(
        s, [&](int i) { return board + "/around/" + std::to_string(anyPlayer(i)); }, kSamples));

    // The first page read just after each change of the board, so never the page kept: a second
    // server on the database that checks its kept page on every read, and a best raised by
    // another process (this one) before each read.
    auto d = server::openDb(db, 1, 1);
    server::Store store(*d);
    int changes = 0;
    const auto raise = [&](std::int64_t player, int score) {
        const auto t = store.issueTicket(player, 0, 1, 0);
        std::int64_t run = 0;
        store.acceptRun(player, t, kBoard, "c", "nb" + std::to_string(changes++), 0, run);
        store.finishRun(run, true, "", score);
        return run;
    };
    auto checking = baseArgs();
    checking.insert(checking.end(), {"--page-trust-ms", "0"});
    Server fresh(db, checking);
    const auto changed = p99(timedGets(
        fresh, [&](int) { return board + "/top?limit=50"; }, kSamples / 4, firstPage,
        [&](int) {
            for (const auto v = store.boardVersion(kBoard); store.boardVersion(kBoard) == v;)
                raise(anyPlayer(0), kMaxScore - 1);  // below the page's own, so the page stays full
        }));
    std::printf(
        "%-10s at 1,000,000 bests, p99: top 50 %.3f ms (goal < 1), read again after each change %.3f ms, a page "
        "deep in the board %.3f ms, a player's rank and the ranks around them %.3f ms (goal < 2); the health line "
        "on the same path %.3f ms; ratios %.1f, %.1f, %.1f, %.1f\n",
        engine.c_str(), top, changed, deep, around, floor, top / floor, changed / floor, deep / floor, around / floor);

    // New bests, recorded as a verifier records them (a commit that is not waited on to reach
    // the disk), beside the cheapest write transaction on the same kind of connection, and
    // beside one that is waited on.
    std::vector<double> best, write, flushed;
    // A row of the benchmark's own, changed each time, so that each commit has a page to write.
    d->writer()->execute("CREATE TABLE floor_row (n BIGINT NOT NULL)");
    d->writer()->execute("INSERT INTO floor_row (n) VALUES (0)");
    const auto oneRow = [&](std::unique_ptr<server::Session> w, std::vector<double>& into) {
        const auto t1 = Clock::now();
        w->begin();
        w->query("UPDATE floor_row SET n = n + 1");
        w->commit();
        into.push_back(ms(Clock::now() - t1));
    };
    for (int i = 0; i < kNewBests; ++i) {
        const std::int64_t player = anyPlayer(i);
        const auto t = store.issueTicket(player, 0, 1, 0);
        std::int64_t run = 0;
        store.acceptRun(player, t, kBoard, "c", "nb" + std::to_string(changes++), 0, run);
        const auto t0 = Clock::now();
        store.finishRun(run, true, "", kMaxScore + i);
        best.push_back(ms(Clock::now() - t0));
        oneRow(d->lazyWriter(), write);
        oneRow(d->writer(), flushed);
    }
    if (store.boardSize(kBoard) != kBests) throw std::runtime_error("a new best changed the board's size");
    if (d->reader()->query("SELECT n FROM floor_row").at(0).at(0).i64() != 2 * kNewBests)
        throw std::runtime_error("the floor's row was not written each time");
    if (store.top(kBoard, 0, 0, 1).at(0).score != kMaxScore + kNewBests - 1)
        throw std::runtime_error("the last new best is not on top");
    std::printf(
        "%-10s recording a new best at 1,000,000 bests, p99 %.3f ms (goal < 2); one row written in a "
        "transaction %.3f ms, ratio %.1f; one row written and flushed to disk %.3f ms\n",
        engine.c_str(), p99(best), p99(write), p99(best) / p99(write), p99(flushed));
}

void flood(const std::string& engine, const std::string& db, const std::vector<Played>& games) {
    auto args = baseArgs();
    for (const char* a : {"--verifiers", "2", "--queue", "8"}) args.emplace_back(a);
    Server s(db, args);
    const Player p = withTickets(s, games);
    const std::string top = std::string("/api/v1/boards/") + kBoard + "/top?limit=50";
    const auto idle = p99(timedGets(
        s, [&](int) { return top; }, kSamples / 2));
    std::atomic<bool> flooding{true};
    std::atomic<int> busy{0};
    std::mutex m;
    std::vector<std::int64_t> accepted;
    std::atomic<std::size_t> next{0};
    // Eight senders, each sending its run again at once when the queue is full.
    std::vector<std::future<void>> senders;
    for (int k = 0; k < 8; ++k)
        senders.push_back(std::async(std::launch::async, [&] {
            auto cli = keptAlive(s);
            for (std::size_t i; (i = next++) < games.size();)
                for (int tries = 0; tries < 100000; ++tries) {
                    const auto a = sendRun(cli, p, games, i);
                    if (a.status == 202) {
                        std::lock_guard lock(m);
                        accepted.push_back(a.body["id"]);
                        break;
                    }
                    if (a.status != 503) throw std::runtime_error("refused: " + a.body.dump());
                    ++busy;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
        }));
    std::vector<double> during;
    httplib::Client cli("127.0.0.1", s.port());
    cli.set_keep_alive(true);
    std::size_t fullSeen = 0;
    while (during.size() < 20000 && next.load() < games.size() + 8) {
        const auto t0 = Clock::now();
        const auto r = cli.Get(top);
        during.push_back(ms(Clock::now() - t0));
        if (!r || r->status != 200) throw std::runtime_error("a read failed during the flood");
        if (s.get("/api/v1/health").body["queue"] >= 8) ++fullSeen;
        bool done = true;
        for (auto& f : senders) done = done && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (done) break;
    }
    flooding = false;
    for (auto& f : senders) f.get();
    const Ends e = ends(s, accepted);
    std::printf(
        "%-10s during a flood (queue of 8 full in %zu of %zu looks, %d sends told 503): reads p99 %.3f ms "
        "(goal < 10), idle %.3f ms, ratio %.1f; %zu accepted: %d ranked, %d refused, %d lost\n",
        engine.c_str(), fullSeen, during.size(), busy.load(), p99(during), idle, p99(during) / idle, accepted.size(),
        e.ranked, e.refused, e.lost);
}

}  // namespace

int main() {
    const auto key = scratch() / "key";
    std::ofstream(key) << server::randomHex(32);
    const std::string secret = server::loadOrMakeSecret(key.string());
    const auto t0 = Clock::now();
    const auto games = tenMinuteGames(secret);
    const server::Verifier verifier(SNAKE_SOURCE_SCENES);
    // The floor: the same codes through the verifier alone, on one thread.
    const auto t1 = Clock::now();
    double steps = 0, gameSeconds = 0;
    for (const auto& g : games) {
        const auto o = verifier.replayCode(g.game.code);
        if (!o.error.empty() || !o.over || o.score != g.game.score) throw std::runtime_error("a game did not verify");
        steps += static_cast<double>(g.game.steps);
        gameSeconds += g.game.gameSeconds;
    }
    const double direct = kGames / std::chrono::duration<double>(Clock::now() - t1).count();
    std::size_t chars = 0;
    for (const auto& g : games) chars += g.game.code.size();
    std::printf(
        "%d bot games of %.0f steps and %.1f minutes of game time on average (%zu characters a code), "
        "played in %.1f s\n",
        kGames, steps / kGames, gameSeconds / kGames / 60, chars / kGames,
        std::chrono::duration<double>(t1 - t0).count());
    std::vector<std::pair<std::string, bool>> engines = {{"sqlite", false}};
    if (postgres()) engines.emplace_back("postgresql", true);
    for (const auto& [engine, pg] : engines) {
        throughput(verifier, engine, freshDb(pg), games, direct);
        if (std::getenv("SNAKE_BENCH_THROUGHPUT_ONLY")) continue;
        millionBests(engine, freshDb(pg));
        flood(engine, freshDb(pg), games);
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    return 0;
}
