// What the server needs of the rules: a code read without playing it (the cheap checks), the
// fastest a map can step, and the replay itself. This is the one place that knows how a code
// is played; everything else sees these values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/rules/rules.h"

namespace server {

inline constexpr std::size_t kMaxCodeBytes = 16384;

enum class Origin { Free, Ticket, Daily };

// A code as decoded once, handed from the cheap checks to the replay.
struct Decoded;
using DecodedCode = std::shared_ptr<const Decoded>;

struct Claim {
    std::string map;  // the map controller class
    int rules = 0;
    std::uint64_t seed = 0;
    Origin origin = Origin::Free;
    std::uint64_t originValue = 0;  // the ticket's number or the daily's date (yyyymmdd)
    std::uint64_t fingerprint = 0;  // 0 when the code names its board the old way
    bool relaxed = false;           // played by the relaxed rules, which rank on boards of their own
    int score = 0;
    bool over = false;
    std::size_t steps = 0;
    std::string canonical;  // the code as the rules would write it: one game, one text
    DecodedCode decoded;    // for the replay, which then reads nothing again
};

// Decodes without playing; the reason in one line when it is not a code.
std::optional<Claim> readClaim(std::string_view code, std::string& reason);

int rulesVersion();
// The maps the main menu offers, which the daily takes in turn, and the highest step rate a
// map can reach (steps a second of game time), by the classic or the relaxed rules.
std::vector<std::string> dailyMaps();
double fastestStepsPerSecond(const std::string& map, bool relaxed);

struct Outcome {
    std::string error;  // why it did not play
    int score = 0;
    bool over = false;
    bool read = true;  // false when the code does not decode (error says why)
    // What the code itself claims, read in the same decoding as the replay.
    int claimedScore = 0;
    bool claimedOver = false;
};

// Each map's configuration as the server's scenes give it, read once when made; only read
// after, so one value serves every verifier thread at once.
class Verifier {
public:
    explicit Verifier(const std::filesystem::path& scenesDir);

    // The board fingerprint the rules give a map, classic or relaxed, when this build knows it
    // (0 otherwise: the replay itself then refuses a code of another board).
    std::uint64_t boardFingerprint(const std::string& map, bool relaxed) const;

    // Given the code's decoding (its claim's), the replay starts from it; without, it decodes
    // the code first.
    Outcome replayCode(const std::string& code, const DecodedCode& decoded = nullptr) const;

private:
    const game::rules::Config* configFor(const std::string& map) const;
    std::map<std::string, game::rules::Config, std::less<>> configs_;
};

}  // namespace server
