// The game's side of the leaderboard: a player made once, a few tickets kept for the games to
// come (so a game starts at once, and offline), every finished run on a ticket kept in the store
// until the server has taken it (sent again later, waiting longer after each failure), and the
// rank it earned read back. Nothing here talks to the network unless ONLINE SCORES is on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/http.h"
#include "engine/store.h"
#include "game/replay/replay_code.h"

namespace engine {
class Engine;
}

namespace game::online {

// Stored texts, all under this prefix.
inline constexpr const char* kTokenKey = "online.token";      // the player's bearer token
inline constexpr const char* kPlayerKey = "online.player";    // the player's id
inline constexpr const char* kNameKey = "online.name";        // the name the player goes by
inline constexpr const char* kRenameKey = "online.rename";    // a name picked, not yet taken by the server
inline constexpr const char* kTicketsKey = "online.tickets";  // tickets not yet played, JSON
inline constexpr const char* kPendingKey = "online.pending";  // runs not yet taken, JSON
inline constexpr const char* kAwaitKey = "online.awaiting";   // runs taken, rank not yet read, JSON
inline constexpr const char* kServerKey = "online.server";    // the server's address, when not the default
inline constexpr const char* kDailyKey = "online.daily";      // a ticket of a day's daily, JSON

inline constexpr std::size_t kTicketsKept = 3;
inline constexpr std::size_t kRunsKept = 32;  // the oldest run goes when a 33rd waits
inline constexpr double kFirstRetrySeconds = 2, kLongestRetrySeconds = 300;
inline constexpr double kRankPollSeconds = 1;

struct Ticket {
    std::int64_t id = 0;
    std::uint64_t seed = 0;
    std::int64_t expires = 0;  // seconds since the epoch
};

// What the server said of one run.
struct Outcome {
    std::string status;  // ranked, refused
    std::string board;
    std::string reason;
    long score = 0, rank = 0, of = 0;
};

// "#12 of 3,402".
std::string rankText(long rank, long of);

// Whether the server takes `name`: 3 to 16 letters, digits, spaces, '_', '-' or '.', with no
// space at either end.
bool validName(const std::string& name);
inline constexpr const char* kNameRule = "3 TO 16 LETTERS, DIGITS, SPACE _ - .";

// The player picks a name. One the server would refuse is not kept (the line says why);
// otherwise it waits in the store: a player still to be made is made with it, one made already
// is renamed at the next pump, and tried again later when the server cannot be reached.
void pickName(engine::Engine& e, const std::string& name);
// Whether a picked name still waits to reach the server.
bool nameWaiting(const engine::Store& s);
// The name shown as the player's: the one picked last, else the one the server knows.
std::string shownName(const engine::Store& s);

// What the stores accept under the online keys, and under `other`'s keys what it accepts.
engine::Store::TextRule storedTextRule(engine::Store::TextRule other = {});

struct OnlineState {
    // The server's client; none: this engine never reaches a server, whatever the switch says.
    std::unique_ptr<engine::HttpClient> client;
    // Seconds: the steady clock for retries, the calendar for tickets' expiry. Tests set both.
    std::function<double()> steadyNow;
    std::function<std::int64_t()> epochNow;
    // Told of every run the server has ranked or refused.
    std::function<void(const Outcome&)> onOutcome;
    // The last outcome's line for the game-over card, and the ticket it belongs to.
    std::string rankLine;
    std::int64_t rankTicket = 0;
    // What became of the name picked last, for the leaderboard screen; empty: nothing to say.
    std::string nameNote;
    // The ticket of the game now running, 0 when it plays on the device's own seed.
    std::int64_t playing = 0;
    // The daily's date (yyyymmdd) that the next start of its map plays, and the one now played.
    std::int64_t dailyNext = 0;
    std::int64_t dailyPlaying = 0;

    // Not part of the stored state: what the client is doing now.
    bool inFlight = false;
    double nextTry = 0;
    double retryWait = 0;
    std::string lastError;
};

// The calendar's seconds since the epoch, as the engine's online state tells it.
std::int64_t epochNow(engine::Engine& e);

// Whether a run's code may be shared now: a daily's is held back until its day has closed.
// `thisGame`: the run is the game just played here, rather than one played back.
bool shareOpen(engine::Engine& e, const replay::Replay& run, bool thisGame);

// Whether this engine may talk to its server: a client, and ONLINE SCORES on.
bool enabled(engine::Engine& e);

// Hooks of the map's controller. A new game takes a kept ticket's seed when there is one (and
// the switch is on), once its record names its board; a game that ends on a ticket waits in
// the store to be sent. A game left before its end spends its ticket unsent.
void startGame(engine::Engine& e, replay::Replay& record);
void gameEnded(engine::Engine& e, const replay::Replay& record, const std::string& code);

// Every frame: hands over finished answers and starts the next request that is due. One request
// at a time, in this order: a player, a picked name, the waiting runs, their ranks, tickets.
void pump(engine::Engine& e);

// Nothing left to do now: no request in flight, or the last one failed and waits to be tried again.
bool idle(engine::Engine& e);

// What the store holds. The daily's ticket is none when it is not of `date`.
std::vector<Ticket> keptTickets(const engine::Store& s);
std::optional<Ticket> keptDailyTicket(const engine::Store& s, std::int64_t date);
std::size_t waitingRuns(const engine::Store& s);
std::size_t awaitedRanks(const engine::Store& s);

}  // namespace game::online
