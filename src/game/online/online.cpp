/*
 * Carries the player's name, tickets, finished runs and ranks between the store and the server.
 * pickName, startGame and gameEnded send nothing themselves: they leave work in the store and the
 * shared state, and each call of pump turns the most pressing piece into at most one request. The
 * handler of the answer then moves that piece on, so a ranked run goes from a ticket to the
 * pending list, from there to the awaited ranks, and ends in report. A failure leaves the work
 * where it is and sets a growing wait that holds back all requests made here.
 */
#include "game/online/online.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/engine.h"
#include "game/game_state.h"
#include "game/online/daily.h"
#include "game/settings/switches.h"

namespace game::online {

namespace {

using nlohmann::json;

constexpr const char* kPrefix = "online.";

}  // namespace

// The length is tested first because front and back need a text that is not empty. Spaces may
// stand inside but not at either end: "A B" passes, "AB " does not. The cast matters, as isalnum
// is undefined for a negative char.
bool validName(const std::string& n) {
    if (n.size() < 3 || n.size() > 16 || n.front() == ' ' || n.back() == ' ') return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '-' || c == '.';
    });
}

namespace {

bool allDigits(const std::string& s, std::size_t most) {
    return !s.empty() && s.size() <= most &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A JSON array of at most `most` objects, each with a positive integer under `idKey`.
bool listOf(const std::string& text, const char* idKey, std::size_t most) {
    // Broken JSON gives a discarded value, which is no array and fails. An empty array passes, as
    // it must: that is what remains when the last ticket or run is taken out.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_array() || j.size() > most) return false;
    return std::all_of(j.begin(), j.end(), [idKey](const json& e) {
        return e.is_object() && e.contains(idKey) && e[idKey].is_number_integer() && e[idKey].get<std::int64_t>() > 0;
    });
}

// Gives an empty text when the value may be stored, else the reason against it. storedTextRule
// sends only prefixed keys with a text that is not empty, so a new online key needs a branch here
// or all its values are refused.
std::string refusal(const std::string& key, const std::string& text) {
    if (key == kTokenKey)
        return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos
                   ? ""
                   : "not a player's token";
    // Eighteen digits stay below 10^18, which a signed 64-bit number holds.
    if (key == kPlayerKey) return allDigits(text, 18) ? "" : "not a player's id";
    if (key == kNameKey || key == kRenameKey) return validName(text) ? "" : "not a name the server takes";
    if (key == kTicketsKey) return listOf(text, "ticket", kTicketsKept) ? "" : "not a list of tickets";
    if (key == kPendingKey) return listOf(text, "ticket", kRunsKept) ? "" : "not a list of runs";
    if (key == kAwaitKey) return listOf(text, "run", kRunsKept) ? "" : "not a list of runs";
    if (key == kDailyKey) {
        const json j = json::parse(text, nullptr, false);
        return j.is_object() && j.contains("ticket") && j["ticket"].is_number_integer() && j.contains("date") &&
                       j["date"].is_number_integer() && j.contains("seed") && j["seed"].is_string() &&
                       allDigits(j["seed"].get<std::string>(), 20)
                   ? ""
                   : "not a daily's ticket";
    }
    if (key == kServerKey)
        return (text.starts_with("http://") || text.starts_with("https://")) && text.size() <= 200 &&
                       text.find_first_of(" \t\r\n") == std::string::npos
                   ? ""
                   : "not a server's address";
    return "no such online key";
}

// A missing text, broken JSON and a value of another kind all read as an empty list. Callers that
// take front() must therefore know the count first.
json storedList(const engine::Store& s, const char* key) {
    const auto text = s.getText(key);
    if (!text) return json::array();
    json j = json::parse(*text, nullptr, false);
    return j.is_array() ? j : json::array();
}

void storeList(engine::Store& s, const char* key, const json& list) { s.setText(key, list.dump()); }

// Waits are measured on the steady clock, which a change of the system time does not move; days
// and expiry times need the system clock's calendar time.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
std::int64_t epochSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

OnlineState& stateOf(engine::Engine& e) { return gameState(e).online; }
// A clock set in OnlineState takes the place of the real one, so whatever is timed here should ask
// steady and epoch, not the two functions above.
double steady(const OnlineState& o) { return o.steadyNow ? o.steadyNow() : steadySeconds(); }
std::int64_t epoch(const OnlineState& o) { return o.epochNow ? o.epochNow() : epochSeconds(); }

// One line of at most 120 characters: it goes on the card and into the log.
std::string errorOf(const engine::HttpReply& r) {
    std::string why = r.status == 0 ? (r.error.empty() ? "no answer" : r.error) : "";
    // Status 0 stands for no answer at all, so only another status has a body worth reading. A
    // body such as {"error": "name taken"} gives its own text, any other just the status number.
    if (r.status != 0) {
        const json j = json::parse(r.body, nullptr, false);
        why = j.is_object() && j.contains("error") && j["error"].is_string()
                  ? j["error"].get<std::string>()
                  : "the server answered " + std::to_string(r.status);
    }
    std::replace_if(
        why.begin(), why.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    if (why.size() > 120) why = why.substr(0, 120) + "...";
    return why;
}

// No answer, a busy or failing server, a limit: the same request is worth sending again later.
bool worthRetrying(int status) { return status == 0 || status == 429 || status >= 500; }

// A refusal of the server's, in the screens' capitals and cut to what the name's line holds
// (the log has it whole).
std::string notSaved(const std::string& why) {
    constexpr std::size_t kLineHolds = 40;
    std::string line = "NOT SAVED: " + why;
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // "NOT SAVED: " takes 11 of the 40 places. A longer line keeps its first 37 characters, and
    // the three dots bring it to exactly 40.
    if (line.size() > kLineHolds) line = line.substr(0, kLineHolds - 3) + "...";
    return line;
}

// Each failure in a row doubles the wait up to kLongestRetrySeconds: a first wait of w is followed
// by 2w, then 4w. pickName and gameEnded clear nextTry but not retryWait, so a failure right after
// them goes on from the longer wait.
void retryLater(OnlineState& o, const engine::HttpReply& r) {
    o.retryWait = o.retryWait <= 0 ? kFirstRetrySeconds : std::min(o.retryWait * 2, kLongestRetrySeconds);
    o.nextTry = steady(o) + o.retryWait;
    o.lastError = errorOf(r);
}

// nextTry needs no reset, since pump sends only once that moment has passed. The emptied lastError
// tells idle that no failure is being waited out.
void succeeded(OnlineState& o) {
    o.retryWait = 0;
    o.lastError.clear();
}

// inFlight is raised before the request leaves and lowered before the handler runs, which is how
// pump keeps to one request at a time. The leaderboard screen uses the client directly and does
// not touch this flag. The engine is captured as a plain pointer, so it has to outlive any answer
// still to come.
void send(engine::Engine& e, engine::HttpRequest q, std::function<void(engine::Engine&, const engine::HttpReply&)> f) {
    auto& o = stateOf(e);
    o.inFlight = true;
    engine::Engine* engine = &e;
    o.client->send(std::move(q), [engine, f = std::move(f)](const engine::HttpReply& r) {
        stateOf(*engine).inFlight = false;
        f(*engine, r);
    });
}

std::string defaultName() {
    std::random_device rd;
    // The remainder runs from 0 to 8999, so the number has four digits, 1000 to 9999, and the
    // whole name is 11 characters, within validName's limits.
    return "PLAYER " + std::to_string(1000 + rd() % 9000);
}

std::string storedText(const engine::Store& s, const char* key) { return s.getText(key).value_or(""); }

void makePlayer(engine::Engine& e) {
    // A name the player picked before there was a player is the new player's.
    std::string name = storedText(e.store(), kRenameKey);
    if (name.empty()) name = storedText(e.store(), kNameKey);
    if (name.empty()) {
        name = defaultName();
        // Stored before the request goes out, so a repeat after a failure sends the same name
        // instead of drawing another.
        e.store().setText(kNameKey, name);
    }
    send(e, {"POST", "/api/v1/players", json{{"name", name}}.dump(), ""},
         [name](engine::Engine& en, const engine::HttpReply& r) {
             auto& o = stateOf(en);
             const json j = json::parse(r.body, nullptr, false);
             if (r.status == 201 && j.is_object() && j.value("token", "").size() == 64) {
                 succeeded(o);
                 // A stored token is what stops pump from making a player again. The id goes with
                 // it, since sendName builds its path from it and the leaderboard screen finds the
                 // player's own entry by it.
                 en.store().setText(kTokenKey, j["token"].get<std::string>());
                 en.store().setText(kPlayerKey, std::to_string(j.value("id", 0LL)));
                 en.store().setText(kNameKey, name);
                 // Picked while this request was on its way: still to be sent as a rename.
                 if (storedText(en.store(), kRenameKey) == name) en.store().setText(kRenameKey, "");
                 return;
             }
             if (r.status == 400 && storedText(en.store(), kRenameKey) == name) {
                 // The picked name was refused: the player is made with the old one next time.
                 en.store().setText(kRenameKey, "");
                 // No wait is set here, so the next pump may try at once, with the name under
                 // kNameKey or a fresh default.
                 o.nameNote = notSaved(errorOf(r));
                 return;
             }
             retryLater(o, r);
             en.log("online: no player made: " + o.lastError);
         });
}

// The token was refused: the player was deleted on the server. The next pump makes a new one;
// the kept tickets were that player's and go with it.
void forgetPlayer(engine::Engine& e) {
    // The empty token leads pump back to makePlayer. A name waiting under kRenameKey is left in
    // place and becomes the new player's.
    e.store().setText(kTokenKey, "");
    e.store().setText(kPlayerKey, "");
    storeList(e.store(), kTicketsKey, json::array());
}

std::string token(const engine::Store& s) { return s.getText(kTokenKey).value_or(""); }

// The handler keeps its own copy of the name, because the player may pick another while this one
// is on its way. If B is picked during A's request, kRenameKey no longer equals A, so B stays
// there for the next request and A's result does not touch the note.
void sendName(engine::Engine& e) {
    const std::string name = storedText(e.store(), kRenameKey);
    send(e,
         {"PUT", "/api/v1/players/" + storedText(e.store(), kPlayerKey) + "/name", json{{"name", name}}.dump(),
          token(e.store())},
         [name](engine::Engine& en, const engine::HttpReply& r) {
             auto& o = stateOf(en);
             if (r.status == 401) {
                 // No such player any more: a new one is made, with this name.
                 forgetPlayer(en);
                 return;
             }
             if (worthRetrying(r.status)) {
                 retryLater(o, r);
                 if (storedText(en.store(), kRenameKey) == name)
                     o.nameNote = r.status == 0 ? "OFFLINE: NAME SENT LATER" : "SERVER BUSY: NAME SENT LATER";
                 en.log("online: name not sent: " + o.lastError);
                 return;
             }
             // A refusal passes here as well: the server did answer, and sending the same name
             // again would change nothing, so no wait is set.
             succeeded(o);
             // A later pick waits for its own request.
             const bool latest = storedText(en.store(), kRenameKey) == name;
             if (latest) en.store().setText(kRenameKey, "");
             const json j = json::parse(r.body, nullptr, false);
             if (r.status == 200) {
                 // The server's own form of the name wins over the one sent, but only if validName
                 // takes it, as refusal would turn down anything else under kNameKey.
                 const std::string taken = j.is_object() && j.contains("name") && j["name"].is_string() &&
                                                   validName(j["name"].get<std::string>())
                                               ? j["name"].get<std::string>()
                                               : name;
                 en.store().setText(kNameKey, taken);
                 if (latest) o.nameNote = "NAME SAVED: " + taken;
                 en.log("online: the player is called " + taken);
                 return;
             }
             if (latest) o.nameNote = notSaved(errorOf(r));
             en.log("online: name " + name + " refused: " + errorOf(r));
         });
}

// The end of a run's way, whether ranked, refused on sending or lost on reading the rank. The line
// on the card passes to this ticket even if it spoke of another run before.
void report(engine::Engine& e, const Outcome& out, std::int64_t ticket) {
    auto& o = stateOf(e);
    o.rankTicket = ticket;
    o.rankLine = out.status == "ranked" ? rankText(out.rank, out.of) : "NOT RANKED: " + out.reason;
    e.log("online: run on ticket " + std::to_string(ticket) + " " + out.status +
          (out.status == "ranked" ? " " + o.rankLine + " on " + out.board : ": " + out.reason));
    if (o.onOutcome) o.onOutcome(out);
}

void sendRun(engine::Engine& e) {
    const json pending = storedList(e.store(), kPendingKey);
    // The oldest run goes first. pump has seen that the list is not empty, which front() relies
    // on.
    const json run = pending.front();
    const std::int64_t ticket = run.value("ticket", 0LL);
    send(e,
         {"POST", "/api/v1/runs", json{{"code", run.value("code", "")}, {"ticket", ticket}}.dump(), token(e.store())},
         [ticket](engine::Engine& en, const engine::HttpReply& r) {
             auto& o = stateOf(en);
             if (r.status == 401) return forgetPlayer(en);
             if (worthRetrying(r.status)) {
                 retryLater(o, r);
                 // The line is changed only while it still speaks of this run; a newer game may
                 // have taken it over.
                 if (o.rankTicket == ticket) o.rankLine = "SAVED, SENT WHEN ONLINE";
                 en.log("online: run not sent, trying again in " + std::to_string(static_cast<int>(o.retryWait)) +
                        " s: " + o.lastError);
                 return;
             }
             succeeded(o);
             json left = storedList(en.store(), kPendingKey);
             if (!left.empty()) left.erase(left.begin());
             storeList(en.store(), kPendingKey, left);
             const json j = json::parse(r.body, nullptr, false);
             // 202 means the run was taken in but has no rank yet. Its id goes to the awaited list
             // for readRank, and the ticket goes along so that report can tie the outcome to the
             // card.
             if (r.status == 202 && j.is_object() && j.value("id", 0LL) > 0) {
                 json awaiting = storedList(en.store(), kAwaitKey);
                 awaiting.push_back({{"run", j["id"].get<std::int64_t>()}, {"ticket", ticket}});
                 storeList(en.store(), kAwaitKey, awaiting);
                 return;
             }
             // Refused at the door: sending it again would be refused again.
             report(en, {"refused", "", errorOf(r)}, ticket);
         });
}

void readRank(engine::Engine& e) {
    const json awaiting = storedList(e.store(), kAwaitKey);
    const json first = awaiting.front();
    const std::int64_t run = first.value("run", 0LL), ticket = first.value("ticket", 0LL);
    send(e, {"GET", "/api/v1/runs/" + std::to_string(run), "", ""},
         [ticket](engine::Engine& en, const engine::HttpReply& r) {
             auto& o = stateOf(en);
             if (worthRetrying(r.status)) return retryLater(o, r);
             succeeded(o);
             const json j = json::parse(r.body, nullptr, false);
             const std::string status = j.is_object() ? j.value("status", "") : "";
             if (r.status == 200 && status == "queued") {
                 // Set after succeeded, because a queued run is no failure: the wait stays at its
                 // fixed length and does not double. It holds back the other requests too, until
                 // it ends or a new pick or a finished run clears it.
                 o.nextTry = steady(o) + kRankPollSeconds;
                 return;
             }
             json left = storedList(en.store(), kAwaitKey);
             // sendRun adds only at the end, and no other request made here runs meanwhile, so the
             // front is still the run that was asked about.
             if (!left.empty()) left.erase(left.begin());
             storeList(en.store(), kAwaitKey, left);
             Outcome out;
             if (r.status == 200 && (status == "ranked" || status == "refused")) {
                 out.status = status;
                 out.board = j.value("board", "");
                 out.reason = j.value("reason", "");
                 out.score = j.value("score", 0L);
                 out.rank = j.value("rank", 0L);
                 out.of = j.value("of", 0L);
             } else {
                 // Any other answer ends the wait for this rank as a refusal; left in the list, it
                 // would be asked about for ever and block the runs behind it.
                 out = {"refused", "", errorOf(r)};
             }
             report(en, out, ticket);
         });
}

void takeTicket(engine::Engine& e) {
    send(e, {"POST", "/api/v1/tickets", "{}", token(e.store())}, [](engine::Engine& en, const engine::HttpReply& r) {
        auto& o = stateOf(en);
        if (r.status == 401) return forgetPlayer(en);
        const json j = json::parse(r.body, nullptr, false);
        std::uint64_t seed = 0;
        if (r.status == 201 && j.is_object() && j.value("ticket", 0LL) > 0 && j.contains("seed") &&
            j["seed"].is_string() && allDigits(j["seed"].get<std::string>(), 20)) {
            seed = std::stoull(j["seed"].get<std::string>());
            json kept = storedList(en.store(), kTicketsKey);
            // The seed is kept as text because it may need all 64 bits, while many JSON readers
            // hold whole numbers exactly only up to 2^53.
            kept.push_back({{"ticket", j["ticket"].get<std::int64_t>()},
                            {"seed", std::to_string(seed)},
                            {"expires", j.value("expires", 0LL)}});
            storeList(en.store(), kTicketsKey, kept);
            succeeded(o);
            return;
        }
        retryLater(o, r);
        en.log("online: no ticket: " + o.lastError);
    });
}

void takeDailyTicket(engine::Engine& e) {
    send(e, {"POST", "/api/v1/tickets", R"({"daily": true})", token(e.store())},
         [](engine::Engine& en, const engine::HttpReply& r) {
             auto& o = stateOf(en);
             if (r.status == 401) return forgetPlayer(en);
             const json j = json::parse(r.body, nullptr, false);
             if (r.status == 201 && j.is_object() && j.value("ticket", 0LL) > 0 && j.contains("seed") &&
                 j["seed"].is_string() && allDigits(j["seed"].get<std::string>(), 20) && j.value("expires", 0LL) > 0) {
                 // A daily's ticket runs out as its day ends: its last second names the day.
                 const std::int64_t date = utcDate(j["expires"].get<std::int64_t>() - 1);
                 // One daily ticket is kept at a time, so this replaces whatever an earlier day
                 // left.
                 en.store().setText(kDailyKey,
                                    json{{"ticket", j["ticket"]}, {"seed", j["seed"]}, {"date", date}}.dump());
                 succeeded(o);
                 return;
             }
             retryLater(o, r);
             en.log("online: no daily ticket: " + o.lastError);
         });
}

// No daily's ticket kept, or one of a day gone. One of a day still to come (the server's clock
// ahead of this one) is kept as it is.
bool dailyTicketDue(const engine::Store& s, std::int64_t today) {
    const auto text = s.getText(kDailyKey);
    // startGame empties this key when it uses the ticket, so another is fetched for the next
    // attempt on the same day.
    if (!text || text->empty()) return true;
    const json j = json::parse(*text, nullptr, false);
    return !j.is_object() || j.value("date", 0LL) < today;
}

}  // namespace

// The date has to match exactly, so a ticket of another day gives nothing and the caller falls
// back to the date's own seed. The last field is 0 because no expiry is stored for a daily; it
// must not be tested against the clock as startGame does with the others.
std::optional<Ticket> keptDailyTicket(const engine::Store& s, std::int64_t date) {
    const auto text = s.getText(kDailyKey);
    if (!text || text->empty()) return std::nullopt;
    const json j = json::parse(*text, nullptr, false);
    if (!j.is_object() || j.value("date", 0LL) != date) return std::nullopt;
    const std::string seed = j.value("seed", "");
    if (!allDigits(seed, 20)) return std::nullopt;
    return Ticket{j.value("ticket", 0LL), std::stoull(seed), 0};
}

std::string rankText(long rank, long of) {
    // Thousands grouped with commas, written from the right.
    auto grouped = [](long n, std::string& out) {
        const std::string digits = std::to_string(n);
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // A comma goes in wherever the digits still to come are a multiple of three. For 12345
            // that is at i = 2 with three left, giving 12,345; the test i > 0 keeps 123456 from
            // starting with a comma.
            if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
            out.push_back(digits[i]);
        }
    };
    std::string out = "#";
    grouped(rank, out);
    out.append(" of ");
    grouped(of, out);
    return out;
}

// Puts the online keys in front of another rule: a key that starts with kPrefix is judged here,
// the rest go on to `other`. Both lambdas hold copies, so the result does not depend on the
// argument's lifetime. rfind from position 0 can match only at the start, which makes it a prefix
// test.
engine::Store::TextRule storedTextRule(engine::Store::TextRule other) {
    auto ours = [](const std::string& key) { return key.rfind(kPrefix, 0) == 0; };
    return {[ours, other](const std::string& key) { return ours(key) || other.isText(key); },
            [ours, other](const std::string& key, const std::string& text) {
                if (!ours(key)) return other.refused(key, text);
                // An empty text is what forgetting a value leaves.
                return text.empty() ? std::string() : refusal(key, text);
            }};
}

// Each way out of here leaves a note, so the screen has something to say for each pick. The
// request itself is left to pump.
void pickName(engine::Engine& e, const std::string& name) {
    auto& o = stateOf(e);
    if (!validName(name)) {
        o.nameNote = kNameRule;
        return;
    }
    // The current name needs no request, but only while no other waits: with A saved and B
    // waiting, picking A has to replace B.
    if (name == storedText(e.store(), kNameKey) && storedText(e.store(), kRenameKey).empty()) {
        o.nameNote = "NAME SAVED: " + name;
        return;
    }
    // Stored before the switch is looked at, so a name picked with online scores off is kept until
    // they are turned on.
    e.store().setText(kRenameKey, name);
    if (!enabled(e)) {
        o.nameNote = "SAVED; SENT WITH ONLINE SCORES ON";
        return;
    }
    // Without a player yet, the player is made with this name.
    o.nameNote = token(e.store()).empty() ? "NAME SAVED: " + name : "SAVING...";
    // Picked now: worth a try now, whatever the wait left by an earlier failure.
    o.nextTry = 0;
}

bool nameWaiting(const engine::Store& s) { return !storedText(s, kRenameKey).empty(); }

// A picked name shows before the server has agreed to it. A refusal empties kRenameKey, and the
// former name comes back by itself.
std::string shownName(const engine::Store& s) {
    const std::string picked = storedText(s, kRenameKey);
    return picked.empty() ? storedText(s, kNameKey) : picked;
}

// False without a client whatever the switch says, so code that has passed this test may use the
// client without asking again.
bool enabled(engine::Engine& e) { return stateOf(e).client && switchOn(e, Switch::OnlineScores); }

std::vector<Ticket> keptTickets(const engine::Store& s) {
    std::vector<Ticket> out;
    for (const auto& t : storedList(s, kTicketsKey)) {
        const std::string seed = t.value("seed", "");
        // An entry whose seed is not all digits is left out, as stoull would throw on a text
        // without a number. The others keep their order, so startGame uses the oldest first.
        if (!allDigits(seed, 20)) continue;
        out.push_back({t.value("ticket", 0LL), std::stoull(seed), t.value("expires", 0LL)});
    }
    return out;
}
std::size_t waitingRuns(const engine::Store& s) { return storedList(s, kPendingKey).size(); }
std::size_t awaitedRanks(const engine::Store& s) { return storedList(s, kAwaitKey).size(); }

std::int64_t epochNow(engine::Engine& e) { return epoch(stateOf(e)); }

// True for any run but a daily's, which opens only when the UTC day has moved past its date; on
// the day itself it stays closed. The dates compare as plain numbers because yyyymmdd grows with
// the calendar. For the game just played dailyPlaying is asked first, since a record without a
// fingerprint gets no daily origin in startGame.
bool shareOpen(engine::Engine& e, const replay::Replay& run, bool thisGame) {
    const auto& o = stateOf(e);
    std::int64_t date = 0;
    if (thisGame && o.dailyPlaying != 0)
        date = o.dailyPlaying;
    else if (run.origin == replay::SeedOrigin::Daily)
        date = static_cast<std::int64_t>(run.originValue);
    return date == 0 || utcDate(epoch(o)) > date;
}

// Settles the seed and origin of a game about to be played, so it must run before the seed is
// used. If neither the daily nor a kept ticket applies, the record keeps the seed it came with.
void startGame(engine::Engine& e, replay::Replay& record) {
    auto& o = stateOf(e);
    // Both are cleared first, so a game without a ticket does not inherit the ticket or the day of
    // the one before.
    o.playing = 0;
    o.dailyPlaying = 0;
    // The daily, when it was asked for and this is its map: the date's seed, unranked.
    if (o.dailyNext != 0 && record.map == dailyMap(o.dailyNext)) {
        // Online with the day's ticket kept, the server's seed of the day, ranked on its board.
        const auto ticket = enabled(e) ? keptDailyTicket(e.store(), o.dailyNext) : std::nullopt;
        record.seed = ticket ? ticket->seed : offlineDailySeed(o.dailyNext);
        if (record.fingerprint != 0) {
            record.origin = replay::SeedOrigin::Daily;
            record.originValue = static_cast<std::uint64_t>(o.dailyNext);
        }
        // dailyNext stays set, so playing again without passing through the menu is another
        // attempt at the same day.
        o.dailyPlaying = o.dailyNext;
        if (ticket) {
            o.playing = ticket->id;
            // A ticket serves one run and is spent at the start, so leaving the game early uses it
            // up.
            e.store().setText(kDailyKey, "");
        }
        return;
    }
    if (!enabled(e)) return;
    auto tickets = keptTickets(e.store());
    // A ticket a day from its end may run out before the run reaches the server.
    const std::int64_t now = epoch(o);
    // 86400 is a day in seconds: a ticket with 20 hours left is dropped, one with 30 hours stays.
    std::erase_if(tickets, [now](const Ticket& t) { return t.expires < now + 86400; });
    if (!tickets.empty()) {
        const Ticket t = tickets.front();
        record.seed = t.seed;
        // Only a code that names its board by the rules fingerprint has room to name its ticket;
        // an older one is tied to its ticket by the seed alone, which the server checks too.
        if (record.fingerprint != 0) {
            record.origin = replay::SeedOrigin::Server;
            record.originValue = static_cast<std::uint64_t>(t.id);
        }
        o.playing = t.id;
        tickets.erase(tickets.begin());
    }
    // Written back even when no ticket was used, so the ones dropped above leave the store too and
    // pump can fetch others.
    json kept = json::array();
    for (const auto& t : tickets)
        kept.push_back({{"ticket", t.id}, {"seed", std::to_string(t.seed)}, {"expires", t.expires}});
    storeList(e.store(), kTicketsKey, kept);
}

void gameEnded(engine::Engine& e, const replay::Replay& record, const std::string& code) {
    auto& o = stateOf(e);
    const std::int64_t ticket = o.playing;
    // Cleared before the test of `over`, so a game left early gives up its ticket and sends
    // nothing.
    o.playing = 0;
    if (!record.over) return;
    // A daily attempt counts with or without a ticket; one with a ticket goes on to the pending
    // list below. dailyPlaying is not cleared, as shareOpen still asks for it on the finished
    // game.
    if (o.dailyPlaying != 0) {
        recordDailyAttempt(e.store(), o.dailyPlaying, record.score);
        if (ticket == 0) {
            o.rankTicket = 0;
            o.rankLine = "DAILY: NOT RANKED";
            return;
        }
    }
    if (ticket == 0) {
        // Switched on but without a ticket (offline from the start): said, so no rank is awaited.
        o.rankTicket = 0;
        o.rankLine = enabled(e) ? "NOT RANKED: NO TICKET YET" : "";
        return;
    }
    json pending = storedList(e.store(), kPendingKey);
    // At kRunsKept the oldest waiting run gives way to the new one, which keeps the list within
    // the length refusal accepts.
    if (pending.size() >= kRunsKept) pending.erase(pending.begin());
    pending.push_back({{"code", code}, {"ticket", ticket}});
    storeList(e.store(), kPendingKey, pending);
    o.rankTicket = ticket;
    o.rankLine = "SENDING...";
    // A finished run is worth a try now, whatever the wait left by an earlier failure.
    o.nextTry = 0;
}

// True only while the wait after a failure runs. The pause between two looks at a queued rank has
// no lastError and does not count.
bool idle(engine::Engine& e) {
    auto& o = stateOf(e);
    return !o.inFlight && !o.lastError.empty() && steady(o) < o.nextTry;
}

void pump(engine::Engine& e) {
    auto& o = stateOf(e);
    if (!o.client) return;
    // Polled before the tests below, so an answer delivered now lowers inFlight in time for the
    // next request to leave in the same call, and one asked for before the switch was turned off
    // is still heard.
    o.client->poll();
    if (o.inFlight || !enabled(e) || steady(o) < o.nextTry) return;
    // The order is the order of need: the other requests that carry a token must wait for a
    // player, a new name goes ahead of the runs, and tickets for later games come last. The counts
    // tested here are also what allows sendRun and readRank to take the front of their lists. A
    // new player with nothing waiting gets the daily's ticket first, then the others one by one up
    // to kTicketsKept.
    if (token(e.store()).empty())
        makePlayer(e);
    else if (!storedText(e.store(), kRenameKey).empty())
        sendName(e);
    else if (waitingRuns(e.store()) > 0)
        sendRun(e);
    else if (awaitedRanks(e.store()) > 0)
        readRank(e);
    else if (dailyTicketDue(e.store(), utcDate(epoch(o))))
        takeDailyTicket(e);
    else if (keptTickets(e.store()).size() < kTicketsKept)
        takeTicket(e);
}

}  // namespace game::online
