#include "server/api.h"

#include <httplib.h>
#include <sys/socket.h>

#include <pthread.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "server/crypto.h"
#include "server/limits.h"
#include "server/store.h"
#include "server/verifier.h"
#include "server/verify_queue.h"

namespace server {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxBodyBytes = 32768;  // a code's cap with room for its JSON
constexpr int kListenBacklog = 1024;

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The UTC day of a time as yyyymmdd, and when it ends.
std::int64_t utcDate(std::int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}
std::int64_t dayEnds(std::int64_t t) { return (t / 86400 + 1) * 86400; }
std::string isoDate(std::int64_t yyyymmdd) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(yyyymmdd / 10000),
                  static_cast<int>(yyyymmdd / 100 % 100), static_cast<int>(yyyymmdd % 100));
    return buf;
}

// A board is a map and a rules version, and whether the rules were relaxed: a relaxed run never
// ranks beside the classic ones.
std::string freeBoard(const std::string& map, bool relaxed = false) {
    return map + (relaxed ? "-relaxed" : "") + "-r" + std::to_string(rulesVersion());
}
std::string dailyBoard(std::int64_t date, const std::string& map, bool relaxed = false) {
    return "daily-" + std::to_string(date) + "-" + freeBoard(map, relaxed);
}
std::string dailyMap(std::int64_t date) {
    const auto maps = dailyMaps();
    // The days since the epoch, so that the maps come in turn whatever the month.
    std::tm tm{};
    tm.tm_year = static_cast<int>(date / 10000) - 1900;
    tm.tm_mon = static_cast<int>(date / 100 % 100) - 1;
    tm.tm_mday = static_cast<int>(date % 100);
    const auto day = static_cast<std::size_t>(timegm(&tm) / 86400);
    return maps[day % maps.size()];
}

constexpr const char* kNameRule = "a name has 3 to 16 letters, digits, spaces, '_', '-' or '.'";

bool validName(const std::string& n) {
    if (n.size() < 3 || n.size() > 16 || n.front() == ' ' || n.back() == ' ') return false;
    for (const char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// A board's name: MAP-rN, or daily-YYYYMMDD-MAP-rN.
bool validBoard(const std::string& b) {
    static const std::regex kBoard("(daily-[0-9]{8}-)?[A-Za-z]{1,24}(-relaxed)?-r[0-9]{1,4}");
    return b.size() <= 64 && std::regex_match(b, kBoard);
}

class Log {
public:
    void line(const std::string& s) {
        std::lock_guard lock(m_);
        std::fprintf(stderr, "%s\n", s.c_str());
    }

private:
    std::mutex m_;
};

// A page's Content-Security-Policy, as the build wrote it into index.html.
std::string pagePolicy(const std::filesystem::path& web) {
    std::ifstream in(web / "index.html");
    std::stringstream s;
    s << in.rdbuf();
    static const std::regex kPolicy("http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\"");
    std::smatch m;
    const std::string page = s.str();
    return std::regex_search(page, m, kPolicy) ? m[1].str() + "; frame-ancestors 'none'" : "";
}

const char* typeOf(const std::filesystem::path& p) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const std::string ext = p.extension().string();
    for (const auto& [e, t] : kTypes)
        if (ext == e) return t;
    return "application/octet-stream";
}

bool readFile(const std::filesystem::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The first page of each board as last answered, kept with the board's version. A change made
// by this process drops its board's pages at once; one made by another process (a second
// server, the admin command) is seen when a page is checked against the board's version,
// which is done on every use when `trust` is zero, else once `trust` has passed since the
// page was last known right: no page is served stale longer than that.
class FirstPages {
public:
    using Clock = std::chrono::steady_clock;
    explicit FirstPages(Clock::duration trust) : trust_(trust) {}

    // A mark to take before reading a page, so that a page read across a change is not kept.
    std::uint64_t mark() {
        std::lock_guard lock(m_);
        return generation_;
    }

    template <class ReadVersion>
    std::optional<std::string> find(const std::string& key, ReadVersion&& version) {
        std::int64_t kept = 0;
        {
            std::lock_guard lock(m_);
            const auto it = pages_.find(key);
            if (it == pages_.end()) return std::nullopt;
            if (Clock::now() - it->second.known < trust_) return it->second.body;
            kept = it->second.version;
        }
        const auto asked = Clock::now();
        const std::int64_t now = version();
        std::lock_guard lock(m_);
        const auto it = pages_.find(key);
        if (it == pages_.end() || it->second.version != kept) return std::nullopt;
        if (now != kept) {
            pages_.erase(it);
            return std::nullopt;
        }
        it->second.known = std::max(it->second.known, asked);
        return it->second.body;
    }

    void keep(const std::string& key, std::int64_t version, std::uint64_t mark, Clock::time_point read,
              std::string body) {
        std::lock_guard lock(m_);
        if (mark != generation_) return;
        // Any valid board name may be asked for: the pages kept stay few.
        if (pages_.size() >= kMostPages) pages_.clear();
        pages_[key] = {version, read, std::move(body)};
    }

    void drop(const std::string& board) {
        std::lock_guard lock(m_);
        ++generation_;
        std::erase_if(pages_, [&](const auto& p) { return p.first.compare(0, board.size() + 1, board + "?") == 0; });
    }

    static std::string key(const std::string& board, int limit) { return board + "?" + std::to_string(limit); }

private:
    static constexpr std::size_t kMostPages = 1024;
    struct Page {
        std::int64_t version = 0;
        Clock::time_point known;  // when it was last known to be the board's
        std::string body;
    };
    const Clock::duration trust_;
    std::mutex m_;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::string, Page> pages_;
};

class Api {
public:
    Api(const Options& o, Store& store, std::string secret)
        : o_(o),
          store_(store),
          secret_(std::move(secret)),
          runs_(o.limits.runs, burstOf(o.limits.runs)),
          tickets_(o.limits.tickets, burstOf(o.limits.tickets)),
          players_(o.limits.players, burstOf(o.limits.players)),
          reads_(o.limits.reads, burstOf(o.limits.reads)),
          names_(o.limits.names, burstOf(o.limits.names)),
          pages_(std::chrono::milliseconds(o.pageTrustMs)),
          verifier_(o.scenes) {
        store_.onBoardChanged([this](const std::string& board) { pages_.drop(board); });
        queue_ = std::make_unique<VerifyQueue>(o.verifiers, o.queue, [this](const Job& j) { verify(j); });
        if (!o.web.empty()) policy_ = pagePolicy(o.web);
    }

    ~Api() {
        {
            std::lock_guard lock(sweepM_);
            stopping_ = true;
        }
        sweepCv_.notify_all();
        if (sweeper_.joinable()) sweeper_.join();
    }

    // Runs accepted before a restart are verified again at start; later, any run left queued
    // past its time (another server that stopped, a write that failed) is taken up here.
    // Finishing a run twice changes nothing, so two servers may both take one.
    void resumeQueued() {
        for (auto& r : store_.queuedRuns()) queue_->pushUnreserved({r.id, std::move(r.code), nullptr});
        sweeper_ = std::thread([this] {
            const auto every = std::chrono::seconds(std::max<std::int64_t>(1, o_.requeueSeconds / 2));
            std::unique_lock lock(sweepM_);
            while (!sweepCv_.wait_for(lock, every, [&] { return stopping_; })) {
                // Only into a queue at most half full: the submissions keep their places.
                if (queue_->depth() * 2 > queue_->capacity()) continue;
                try {
                    for (auto& r : store_.queuedRuns(nowSeconds() - o_.requeueSeconds))
                        queue_->pushUnreserved({r.id, std::move(r.code), nullptr});
                } catch (const std::exception& e) {
                    log_.line(std::string("queued runs not read now: ") + e.what());
                }
            }
        });
    }

    void routes(httplib::Server& s) {
        s.Post("/api/v1/players", [this](const auto& q, auto& a) { guard(q, a, [&] { createPlayer(q, a); }); });
        s.Put(R"(/api/v1/players/(\d+)/name)", [this](const auto& q, auto& a) { guard(q, a, [&] { rename(q, a); }); });
        s.Delete(R"(/api/v1/players/(\d+))",
                 [this](const auto& q, auto& a) { guard(q, a, [&] { deletePlayer(q, a); }); });
        s.Post("/api/v1/tickets", [this](const auto& q, auto& a) { guard(q, a, [&] { ticket(q, a); }); });
        s.Post("/api/v1/runs", [this](const auto& q, auto& a) { guard(q, a, [&] { submit(q, a); }); });
        s.Get(R"(/api/v1/runs/(\d+))", [this](const auto& q, auto& a) { read(q, a, [&] { runStatus(q, a); }); });
        s.Get(R"(/api/v1/boards/([^/]+)/top)", [this](const auto& q, auto& a) { read(q, a, [&] { top(q, a); }); });
        s.Get(R"(/api/v1/boards/([^/]+)/around/(\d+))",
              [this](const auto& q, auto& a) { read(q, a, [&] { around(q, a); }); });
        s.Get(R"(/api/v1/players/(\d+)/bests)", [this](const auto& q, auto& a) { read(q, a, [&] { bests(q, a); }); });
        s.Get("/api/v1/daily", [this](const auto& q, auto& a) { read(q, a, [&] { daily(a); }); });
        s.Get("/api/v1/health", [this](const auto&, auto& a) {
            json j{{"status", "ok"},
                   {"queue", queue_->depth()},
                   {"capacity", queue_->capacity()},
                   {"verifiers", queue_->threads()}};
            a.set_content(j.dump(), "application/json");
        });
        // Any other path under the API is not one of it; everything else is the app's folder.
        s.Get(R"(/api/.*)", [this](const auto& q, auto& a) { refuse(q, a, 404, "no such API path"); });
        s.Post(R"(/api/.*)", [this](const auto& q, auto& a) { refuse(q, a, 404, "no such API path"); });
        s.Put(R"(/api/.*)", [this](const auto& q, auto& a) { refuse(q, a, 404, "no such API path"); });
        s.Get(R"(/.*)", [this](const auto& q, auto& a) { file(q, a); });
        s.set_error_handler([this](const auto& q, auto& a) {
            if (!a.body.empty()) return;
            if (a.status == 413)
                refuse(q, a, 413, "the request is larger than the server takes");
            else if (a.status == 404 || a.status == 405)
                refuse(q, a, a.status, "no such path");
        });
    }

private:
    static double burstOf(double perMinute) { return std::max(5.0, perMinute / 4); }

    // One clear line in the answer and the same line in the log; the caller's address never.
    void refuse(const httplib::Request& q, httplib::Response& a, int status, const std::string& why,
                double retryAfter = 0) {
        a.status = status;
        if (retryAfter > 0) a.set_header("Retry-After", std::to_string(static_cast<long>(std::ceil(retryAfter))));
        a.set_content(json{{"error", why}}.dump(), "application/json");
        log_.line("refused " + q.method + " " + q.path + " (" + std::to_string(status) + "): " + why);
    }

    template <class F>
    void guard(const httplib::Request& q, httplib::Response& a, F&& f) {
        try {
            f();
        } catch (const json::exception&) {
            refuse(q, a, 400, "the body is not the JSON this asks for");
        } catch (const std::logic_error&) {  // std::stoi and friends
            refuse(q, a, 400, "a number in the request does not read");
        } catch (const std::exception& e) {
            log_.line(std::string("failed ") + q.method + " " + q.path + ": " + e.what());
            a.status = 500;
            a.set_content(json{{"error", "the server failed; try again later"}}.dump(), "application/json");
        }
    }

    template <class F>
    void read(const httplib::Request& q, httplib::Response& a, F&& f) {
        double wait = 0;
        if (!reads_.take(q.remote_addr, wait))
            return refuse(q, a, 429, "too many reads from here; wait a little", wait);
        guard(q, a, f);
    }

    bool limited(RateLimit& l, const std::string& key, const httplib::Request& q, httplib::Response& a,
                 const char* what) {
        double wait = 0;
        if (l.take(key, wait)) return false;
        refuse(q, a, 429, std::string("too many ") + what + "; wait a little", wait);
        return true;
    }

    std::optional<Player> caller(const httplib::Request& q, httplib::Response& a) {
        const std::string h = q.get_header_value("Authorization");
        std::string token;
        if (h.rfind("Bearer ", 0) == 0)
            for (const char c : h.substr(7))
                if (c != '-' && c != ' ') token += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string::npos) {
            refuse(q, a, 401, "this needs the player's token (Authorization: Bearer TOKEN)");
            return std::nullopt;
        }
        const std::string hash = sha256Hex(token);
        auto p = store_.playerByTokenHash(hash);
        // The index found the row; the hash is still compared in constant time, so no answer's
        // timing depends on how much of it matched.
        if (!p || !sameSecret(p->tokenHash, hash)) {
            refuse(q, a, 401, "no player has this token");
            return std::nullopt;
        }
        return p;
    }

    void createPlayer(const httplib::Request& q, httplib::Response& a) {
        if (limited(players_, q.remote_addr, q, a, "new players from here")) return;
        const auto body = json::parse(q.body);
        const std::string name = body.at("name").get<std::string>();
        if (!validName(name)) return refuse(q, a, 400, kNameRule);
        // 256 bits from the operating system; only its hash is kept, so the player's copy (the
        // recovery code) is the only one.
        const std::string token = randomHex(32);
        const auto id = store_.createPlayer(name, sha256Hex(token), nowSeconds());
        std::string recovery;
        for (std::size_t i = 0; i < token.size(); i += 8) recovery += (i ? "-" : "") + token.substr(i, 8);
        a.status = 201;
        a.set_content(json{{"id", id}, {"token", token}, {"recovery", recovery}}.dump(), "application/json");
    }

    // A new name, by the same rule as a new player's; every board and best shows it at once.
    void rename(const httplib::Request& q, httplib::Response& a) {
        const auto p = caller(q, a);
        if (!p) return;
        if (std::stoll(q.matches[1].str()) != p->id) return refuse(q, a, 403, "a player renames only themselves");
        if (limited(names_, "n" + std::to_string(p->id), q, a, "new names for this player") ||
            limited(names_, q.remote_addr, q, a, "new names from here"))
            return;
        const auto body = json::parse(q.body);
        const std::string name = body.at("name").get<std::string>();
        if (!validName(name)) return refuse(q, a, 400, kNameRule);
        if (!store_.renamePlayer(p->id, name)) return refuse(q, a, 401, "no player has this token");
        a.set_content(json{{"id", p->id}, {"name", name}}.dump(), "application/json");
    }

    void deletePlayer(const httplib::Request& q, httplib::Response& a) {
        const auto p = caller(q, a);
        if (!p) return;
        if (std::stoll(q.matches[1].str()) != p->id) return refuse(q, a, 403, "a player deletes only their own rows");
        store_.deletePlayer(p->id);
        log_.line("deleted player " + std::to_string(p->id) + " and every row of theirs");
        a.set_content(json{{"deleted", p->id}}.dump(), "application/json");
    }

    void ticket(const httplib::Request& q, httplib::Response& a) {
        const auto p = caller(q, a);
        if (!p) return;
        if (limited(tickets_, "t" + std::to_string(p->id), q, a, "tickets for this player") ||
            limited(tickets_, q.remote_addr, q, a, "tickets from here"))
            return;
        const bool daily = !q.body.empty() && json::parse(q.body).value("daily", false);
        const std::int64_t now = nowSeconds();
        const std::int64_t date = daily ? utcDate(now) : 0;
        const std::int64_t expires = daily ? dayEnds(now) : now + o_.ticketSeconds;
        const auto id = store_.issueTicket(p->id, now, expires, date);
        json j{{"ticket", id}, {"seed", std::to_string(seedOf(id, date))}, {"expires", expires}};
        if (daily) j["board"] = dailyBoard(date, dailyMap(date));
        a.status = 201;
        a.set_content(j.dump(), "application/json");
    }

    // Keyed by the server's secret: nobody without it can tell a ticket's seed before asking.
    // A daily's seed is the day's, the same for every player.
    std::uint64_t seedOf(std::int64_t ticket, std::int64_t date) const {
        return date ? keyedHash64(secret_, "daily:" + std::to_string(date))
                    : keyedHash64(secret_, "ticket:" + std::to_string(ticket));
    }

    void submit(const httplib::Request& q, httplib::Response& a) {
        if (q.body.size() > kMaxCodeBytes + 256) return refuse(q, a, 413, "the run is larger than any game's code");
        const auto p = caller(q, a);
        if (!p) return;
        if (limited(runs_, "r" + std::to_string(p->id), q, a, "runs from this player") ||
            limited(runs_, q.remote_addr, q, a, "runs from here"))
            return;
        const auto body = json::parse(q.body);
        std::string code = body.at("code").get<std::string>();
        const std::int64_t ticketId = body.at("ticket").get<std::int64_t>();
        if (code.size() > kMaxCodeBytes) return refuse(q, a, 413, "the code is longer than any game's");
        std::string why;
        const auto claim = readClaim(code, why);
        if (!claim) return refuse(q, a, 400, "the code does not read: " + why);
        if (claim->rules != rulesVersion())
            return refuse(q, a, 400,
                          "the code is of rules version " + std::to_string(claim->rules) + ", this server ranks " +
                              std::to_string(rulesVersion()));
        const auto t = store_.ticket(ticketId);
        if (!t || t->player != p->id) return refuse(q, a, 403, "this ticket is not this player's");
        const std::string codeHash = sha256Hex(claim->canonical);
        if (t->used) return resent(q, a, *t, codeHash);
        const std::int64_t now = nowSeconds();
        if (now >= t->expires) return refuse(q, a, 410, "this ticket has expired");
        if (claim->seed != seedOf(t->id, t->daily))
            return refuse(q, a, 400, "the code was not played on this ticket's seed");
        const bool namesOther =
            (claim->origin == Origin::Ticket &&
             (t->daily || claim->originValue != static_cast<std::uint64_t>(t->id))) ||
            (claim->origin == Origin::Daily && claim->originValue != static_cast<std::uint64_t>(t->daily));
        if (namesOther) return refuse(q, a, 400, "the code names another ticket or day than this one");
        std::string board = freeBoard(claim->map, claim->relaxed);
        if (t->daily) {
            const std::string map = dailyMap(t->daily);
            if (claim->map != map) return refuse(q, a, 400, "this daily is played on " + map + ", not " + claim->map);
            board = dailyBoard(t->daily, map, claim->relaxed);
        }
        if (const auto want = verifier_.boardFingerprint(claim->map, claim->relaxed);
            claim->fingerprint && want && claim->fingerprint != want)
            return refuse(q, a, 400, "the code was played on another board than " + board);
        // Even at the map's fastest rate every step takes its time: no game is longer than the
        // time since its ticket was handed out.
        const double least = static_cast<double>(claim->steps) / fastestStepsPerSecond(claim->map, claim->relaxed);
        if (least > static_cast<double>(now - t->issued) + o_.clockSlack)
            return refuse(q, a, 400,
                          std::to_string(claim->steps) + " steps take at least " +
                              std::to_string(static_cast<long>(least)) + " s, and the ticket is " +
                              std::to_string(now - t->issued) + " s old");
        if (!queue_->reserve()) return refuse(q, a, 503, "the verifiers are busy; send the run again later", 5);
        std::int64_t id = 0;
        Accept got;
        try {
            got = store_.acceptRun(p->id, t->id, board, code, codeHash, now, id);
        } catch (...) {
            queue_->release();
            throw;
        }
        if (got != Accept::Accepted) {
            queue_->release();
            // The same run sent twice at once: the second is told the first one's id.
            if (got == Accept::TicketUsed)
                if (const auto used = store_.ticket(t->id); used && used->used) return resent(q, a, *used, codeHash);
            return refuse(q, a, 409,
                          got == Accept::TicketUsed
                              ? "this ticket has been played already"
                              : "this game's code counts once on its board, and it was sent before");
        }
        queue_->push({id, std::move(code), std::move(claim->decoded)});
        a.status = 202;
        a.set_content(json{{"id", id}}.dump(), "application/json");
    }

    // A run sent again on its ticket, as a client does that never saw the answer: the same
    // game is told the id it was given the first time; another game on a used ticket is refused.
    void resent(const httplib::Request& q, httplib::Response& a, const Ticket& t, const std::string& codeHash) {
        if (t.runCodeHash != codeHash) return refuse(q, a, 409, "this ticket has been played already, by another game");
        a.status = 202;
        a.set_content(json{{"id", t.run}}.dump(), "application/json");
    }

    void verify(const Job& j) {
        try {
            // One decoding for the claim and the replay: a run accepted here comes with the
            // decoding its cheap checks made; one taken up from the database is decoded now.
            const Outcome o = verifier_.replayCode(j.code, j.decoded);
            std::string refused;
            int score = 0;
            if (!o.read) {
                refused = "the code does not read: " + o.error;
            } else {
                score = o.score;
                if (!o.error.empty())
                    refused = "the replay did not play: " + o.error;
                else if (!o.over)
                    refused = "the game did not end";
                else if (!o.claimedOver)
                    refused = "the code says its game was left, but its replay ends in a death";
                else if (o.score != o.claimedScore)
                    refused = "the replay scores " + std::to_string(o.score) + ", the code claims " +
                              std::to_string(o.claimedScore);
            }
            store_.finishRun(j.run, refused.empty(), refused, score);
            if (!refused.empty()) log_.line("refused run " + std::to_string(j.run) + ": " + refused);
        } catch (const std::exception& e) {
            // Left queued in the database: taken up again at the next start.
            log_.line("run " + std::to_string(j.run) + " not verified now: " + e.what());
        }
    }

    void runStatus(const httplib::Request& q, httplib::Response& a) {
        const auto r = store_.run(std::stoll(q.matches[1].str()));
        if (!r) return refuse(q, a, 404, "no such run");
        json j{{"id", r->id}, {"status", r->status}, {"reason", r->reason}, {"board", r->board}};
        if (r->status == "ranked") {
            j["score"] = r->score;
            j["rank"] = r->rank;
            j["of"] = store_.boardSize(r->board);
        }
        a.set_content(j.dump(), "application/json");
    }

    static json entries(const std::vector<Entry>& rows) {
        json list = json::array();
        for (const auto& e : rows)
            list.push_back({{"rank", e.rank},
                            {"player", e.player},
                            {"name", e.name},
                            {"score", e.score},
                            {"position", std::to_string(e.score) + "." + std::to_string(e.run)}});
        return list;
    }

    void top(const httplib::Request& q, httplib::Response& a) {
        const std::string board = q.matches[1];
        if (!validBoard(board)) return refuse(q, a, 404, "no such board");
        int limit = 50;
        if (q.has_param("limit")) limit = std::stoi(q.get_param_value("limit"));
        if (limit < 1 || limit > 100) return refuse(q, a, 400, "a page holds 1 to 100 entries");
        int afterScore = 0;
        std::int64_t afterRun = 0;
        if (q.has_param("after")) {
            // A position is an entry's own (score.run), never an offset: a page stays right
            // while the board changes above it.
            static const std::regex kPos("(-?[0-9]{1,9})\\.(-?[0-9]{1,19})");
            std::smatch m;
            const std::string after = q.get_param_value("after");
            if (!std::regex_match(after, m, kPos)) return refuse(q, a, 400, "after takes a position the board gave");
            afterScore = std::stoi(m[1]);
            afterRun = std::stoll(m[2]);
            if (afterRun == 0) return refuse(q, a, 400, "after takes a position the board gave");
        }
        const std::string key = FirstPages::key(board, limit);
        if (afterRun == 0)
            if (auto kept = pages_.find(key, [&] { return store_.boardVersion(board); }))
                return a.set_content(std::move(*kept), "application/json");
        const auto mark = pages_.mark();
        const auto read = FirstPages::Clock::now();
        std::int64_t size = 0, version = 0;
        const auto rows = store_.top(board, afterScore, afterRun, limit, &size, &version);
        json list = entries(rows);
        json j{{"board", board}, {"of", size}};
        if (static_cast<int>(rows.size()) == limit) j["next"] = list.back()["position"];
        j["entries"] = std::move(list);
        std::string body = j.dump();
        if (afterRun == 0) pages_.keep(key, version, mark, read, body);
        a.set_content(std::move(body), "application/json");
    }

    void around(const httplib::Request& q, httplib::Response& a) {
        const std::string board = q.matches[1];
        if (!validBoard(board)) return refuse(q, a, 404, "no such board");
        std::int64_t size = 0;
        const auto rows = store_.around(board, std::stoll(q.matches[2].str()), 5, &size);
        if (rows.empty()) return refuse(q, a, 404, "this player has no place on this board");
        a.set_content(json{{"board", board}, {"entries", entries(rows)}, {"of", size}}.dump(), "application/json");
    }

    void bests(const httplib::Request& q, httplib::Response& a) {
        const auto id = std::stoll(q.matches[1].str());
        const auto p = store_.player(id);
        if (!p) return refuse(q, a, 404, "no such player");
        json list = json::array();
        for (const auto& b : store_.bests(id))
            if (!p->hidden) list.push_back({{"board", b.board}, {"score", b.score}, {"rank", b.rank}});
        a.set_content(json{{"player", id}, {"name", p->name}, {"bests", list}}.dump(), "application/json");
    }

    void daily(httplib::Response& a) {
        const std::int64_t now = nowSeconds(), date = utcDate(now);
        const std::string map = dailyMap(date);
        a.set_content(json{{"date", isoDate(date)},
                           {"map", map},
                           {"rules", rulesVersion()},
                           {"board", dailyBoard(date, map)},
                           {"relaxedBoard", dailyBoard(date, map, true)},
                           {"ends", dayEnds(now)},
                           {"ticket", "POST /api/v1/tickets {\"daily\": true}"}}
                          .dump(),
                      "application/json");
    }

    // The browser app's folder, as the development server serves it: the page's policy as a
    // header too, the build's precompressed files to a browser that takes them, never a file
    // outside the folder.
    void file(const httplib::Request& q, httplib::Response& a) {
        if (o_.web.empty()) return refuse(q, a, 404, "this server serves no app folder");
        std::error_code ec;
        const auto root = std::filesystem::weakly_canonical(o_.web, ec);
        auto path = std::filesystem::weakly_canonical(root / std::filesystem::path(q.path).relative_path(), ec);
        const auto rel = path.lexically_relative(root);
        if (ec || rel.empty() || *rel.begin() == "..") return refuse(q, a, 403, "outside the app's folder");
        if (std::filesystem::is_directory(path, ec)) path /= "index.html";
        const std::string accepts = q.get_header_value("Accept-Encoding");
        std::string body;
        for (const auto& [name, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
            if (accepts.find(name) == std::string::npos) continue;
            if (readFile(path.string() + suffix, body)) {
                a.set_header("Content-Encoding", name);
                break;
            }
        }
        if (body.empty() && !readFile(path, body)) return refuse(q, a, 404, "not found");
        a.set_header("Vary", "Accept-Encoding");
        if (!policy_.empty()) a.set_header("Content-Security-Policy", policy_);
        a.set_header("Cache-Control", "no-cache");
        a.set_content(std::move(body), typeOf(path));
    }

    const Options& o_;
    Store& store_;
    const std::string secret_;
    RateLimit runs_, tickets_, players_, reads_, names_;
    FirstPages pages_;
    const Verifier verifier_;
    std::unique_ptr<VerifyQueue> queue_;
    std::string policy_;
    Log log_;
    std::mutex sweepM_;
    std::condition_variable sweepCv_;
    bool stopping_ = false;
    std::thread sweeper_;
};

}  // namespace

int serve(const Options& given) {
    // Every thread made from here on leaves SIGINT and SIGTERM to the one that waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes away mid-answer is a failed write, never the end of the server.
    std::signal(SIGPIPE, SIG_IGN);

    Options o = given;
    if (o.verifiers <= 0) o.verifiers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    const int verifiers = o.verifiers;
    const std::string secret = loadOrMakeSecret(o.secretFile);
    // Readers for the HTTP threads, writers for the verifiers and the submissions.
    auto db = openDb(o.db, o.httpThreads, verifiers + 2);
    Store store(*db);
    store.migrate();
    if (o.pageTrustMs < 0) o.pageTrustMs = std::string_view(db->engineName()) == "postgresql" ? 100 : 0;

    httplib::Server http;
    http.new_task_queue = [&o] { return new httplib::ThreadPool(static_cast<std::size_t>(o.httpThreads)); };
    http.set_tcp_nodelay(true);
    http.set_payload_max_length(kMaxBodyBytes);
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    http.set_keep_alive_timeout(5);
    int listening = -1;
    http.set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    Api api(o, store, secret);
    api.routes(http);

    const int port = o.port == 0 ? http.bind_to_any_port(o.host) : (http.bind_to_port(o.host, o.port) ? o.port : -1);
    if (port < 0) {
        std::fprintf(stderr, "snake-server: cannot listen on %s:%d\n", o.host.c_str(), o.port);
        return 1;
    }
    // The library listens with a small backlog; a burst of new connections needs a longer one.
    if (listening >= 0) ::listen(listening, kListenBacklog);
    api.resumeQueued();
    std::printf("listening on %s:%d\n", o.host.c_str(), port);
    std::fflush(stdout);
    std::fprintf(stderr, "snake-server: %s storage, %d verifiers, a queue of %zu\n", db->engineName(), verifiers,
                 o.queue);

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        http.stop();
    });
    const bool ok = http.listen_after_bind();
    // Stopped otherwise than by a signal: the waiting thread is woken by one of its own.
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return ok ? 0 : 1;
}

}  // namespace server
