// The codes are played by the rules library alone: no engine, no scene read per code, and safe on
// many threads at once. Each map's configuration is read from the scenes once, at start.
#include "server/verifier.h"

#include <algorithm>
#include <iostream>
#include <map>

#include "app/verify.h"
#include "game/game_state.h"
#include "game/maps.h"
#include "game/replay/replay_code.h"
#include "game/replay/replay_rules.h"
#include "game/rules/classic.h"

namespace server {

// Turns a replay code into a Claim of what it says about itself, and separately plays it to find
// the score the rules give. readClaim only decodes, and leaves the decoded replay in the claim so
// that replayCode can play it without decoding the text again. The constructor fills configs_, and
// configFor serves both the board fingerprints and the play from it, so both go by the same rules
// for a map.
struct Decoded {
    game::replay::Replay replay;
};

std::optional<Claim> readClaim(std::string_view code, std::string& reason) {
    auto d = game::replay::decode(code);
    if (!d.replay) {
        reason = d.error;
        return std::nullopt;
    }
    auto kept = std::make_shared<Decoded>(Decoded{std::move(*d.replay)});
    const auto& r = kept->replay;
    Claim c;
    c.map = r.map;
    c.rules = r.rules;
    c.seed = r.seed;
    c.origin = r.origin == game::replay::SeedOrigin::Server  ? Origin::Ticket
               : r.origin == game::replay::SeedOrigin::Daily ? Origin::Daily
                                                             : Origin::Free;
    c.originValue = r.originValue;
    c.fingerprint = r.fingerprint;
    c.relaxed = r.relaxed;
    c.score = r.score;
    c.over = r.over;
    c.steps = r.steps.size();
    // Encoded afresh from the replay, so the canonical text depends on what was decoded and not on
    // how the code was written. A replay that can't be encoded gives no claim.
    auto canonical = game::replay::tryEncode(r);
    if (canonical.code.empty()) {
        reason = canonical.error;
        return std::nullopt;
    }
    c.canonical = std::move(canonical.code);
    // Moves only the pointer: r still refers to the same replay, now owned by the claim.
    c.decoded = std::move(kept);
    return c;
}

int rulesVersion() { return game::replay::kRulesVersion; }

std::vector<std::string> dailyMaps() {
    // The daily challenge is one of the maps the menu offers, as the game picks it.
    std::vector<std::string> maps;
    for (const game::MapRow* row : game::offeredMaps()) maps.emplace_back(row->className);
    return maps;
}

// The relaxed cap comes after the maximum: with a start rate of 5, speeds of 8 and 12 and a cap of
// 10, the answer is 12, or 10 when relaxed.
double fastestStepsPerSecond(const std::string& map, bool relaxed) {
    const auto& row = game::mapRow(map);
    float fastest = game::kStartUpdatesPerSecond;
    for (const auto& s : row.speeds) fastest = std::max(fastest, s.rate);
    return relaxed ? std::min(fastest, game::rules::kRelaxedTopRate) : fastest;
}

// The pointer may lead into configs_, so it must not outlive the verifier. Callers must allow for
// null.
const game::rules::Config* Verifier::configFor(const std::string& map) const {
    if (const auto it = configs_.find(map); it != configs_.end()) return &it->second;
    return game::rules::classicConfig(map);
}

std::uint64_t Verifier::boardFingerprint(const std::string& map, bool relaxed) const {
    const auto* config = configFor(map);
    if (!config) return 0;
    game::rules::Config c = *config;
    c.relaxed = relaxed;
    return game::rules::fingerprint(c);
}

Verifier::Verifier(const std::filesystem::path& scenesDir) {
    for (const auto& row : game::kMaps) {
        std::string why;
        // A map that fails here stays out of configs_, which is what sends configFor to
        // classicConfig.
        if (auto config = app::sceneConfig(row.className, scenesDir, why))
            configs_.emplace(row.className, std::move(*config));
        else
            std::cerr << "snake-server: " << row.className << ": the shipped rules, since the scenes give none: " << why
                      << '\n';
    }
}

Outcome Verifier::replayCode(const std::string& code, const DecodedCode& decoded) const {
    const auto play = [this](const game::replay::Replay& r) -> Outcome {
        const auto out = game::replay::check(r, {}, configFor(r.map));
        return {out.refused, out.score, out.over, true, r.score, r.over};
    };
    if (decoded) return play(decoded->replay);
    const auto d = game::replay::decode(code);
    // The fourth value is false only here, where nothing was decoded; the zeros after it are no
    // claimed score.
    if (!d.replay) return {d.error, 0, false, false, 0, false};
    return play(*d.replay);
}

}  // namespace server
