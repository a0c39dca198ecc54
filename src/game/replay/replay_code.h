// A recorded game and its code: what the rules consumed (map, edition, rules version, seed, the
// direction of every step, the steps before which the rainbow fruit's time ran out), packed
// into URL-safe text with a checksum. Replaying is the rules run again from this.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"

namespace game::replay {

// Bumped whenever a change of the rules could make an old replay play differently; a replay of
// another version is refused, never played wrong.
inline constexpr int kRulesVersion = 1;

// Limits a code must keep: a ten-minute game fits in about 2,000 characters, so anything far
// beyond these is not a replay.
inline constexpr std::size_t kMaxCodeChars = 16384;
inline constexpr std::uint32_t kMaxSteps = 200000;

// Where a game's seed came from: the device's own (a free game), a leaderboard server's ticket,
// or a daily challenge's date, which every player of that day shares.
enum class SeedOrigin : std::uint8_t { Free = 0, Server = 1, Daily = 2 };

// The code's formats: 1 names the board by a 16-bit fingerprint of the scene's values; 2 by the
// rules configuration's 64-bit fingerprint, and records the seed's origin and the relaxed rules.
// A replay with a fingerprint is written in format 2, one without in format 1, so an old code
// is written back as it was read.
struct Replay {
    int rules = kRulesVersion;
    std::string map;                       // the map controller class, as the map table names it
    bool adFree = false;                   // the edition it was played in
    std::uint32_t board = 0;               // format 1: fingerprint of the scene values the rules read (size, growth...)
    std::uint64_t fingerprint = 0;         // format 2: the rules configuration's fingerprint, rules version included
    SeedOrigin origin = SeedOrigin::Free;  // format 2: where the seed came from
    std::uint64_t originValue = 0;         // format 2: the server's ticket number, or the daily's date as yyyymmdd
    bool relaxed = false;                  // format 2: played with the relaxed rules
    std::uint64_t seed = 0;                // the rules' random stream at the game's start
    int score = 0;                         // what the recorder saw; a replay's shown score is what it reaches
    bool over = false;                     // the game ended (rather than being left)
    std::vector<engine::Vec2i> steps;      // the direction of every step, in order
    std::vector<std::uint32_t> expiries;   // step indices before which the rainbow ran out, ascending
    friend bool operator==(const Replay&, const Replay&) = default;
};

// The code: base64url without padding. A replay has none when the rules cannot have made it (a
// reversal, an unknown map, too many steps, rainbow times out of order, a seed origin of no
// meaning) or when its code would be longer than kMaxCodeChars (a game of hours). Of this rules
// version, the decoder refuses exactly what the encoder cannot write: every code the game makes
// opens again, and every code it opens can be shared again.
struct Encoded {
    std::string code;
    std::string error;  // one line, when there is no code
};
Encoded tryEncode(const Replay& r);
// The same, throwing std::invalid_argument with the reason.
std::string encode(const Replay& r);

struct Decoded {
    std::optional<Replay> replay;
    std::string error;  // one line, when there is no replay
};
// Accepts the bare code, or a link or text holding "#r=CODE"; surrounding blanks are ignored.
Decoded decode(std::string_view text);

// The code's two layers, for what builds a code byte by byte (forged codes in tests, the fuzz
// target on the decoder's body): the body as the encoder writes it (throws as encode does, with
// no length limit), the body sealed with its checksum as letters (any bytes at all), and the
// body's variable-length numbers (seven bits a byte, low bits first).
std::vector<std::uint8_t> encodeBody(const Replay& r);
std::string seal(const std::vector<std::uint8_t>& body);
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v);

// A daily challenge's date, yyyymmdd, is a day of the Gregorian calendar from 2000 to 9999.
bool isDailyDate(std::uint64_t yyyymmdd);

// The map indices of the code (the map table's order), and the scene each map is played in.
int mapIndex(const std::string& className);            // -1 when unknown
const char* mapClass(int index);                       // nullptr when out of range
const char* sceneOfMap(const std::string& className);  // nullptr when unknown
// The name a player knows the map by, as the map table gives it; empty when unknown.
const char* displayName(const std::string& className);

// 32-bit FNV-1a, for fingerprints and step hashes alike.
struct Fnv {
    std::uint32_t h = 2166136261u;
    void add(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xffu;
            h *= 16777619u;
        }
    }
    void add(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        add(bits);
    }
    void add(engine::Vec2i c) {
        add(static_cast<std::uint32_t>(c.x));
        add(static_cast<std::uint32_t>(c.y));
    }
};

}  // namespace game::replay
