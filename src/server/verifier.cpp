// Today's codes are played by the headless game; when the plain rules library lands, this file
// alone switches to it.
#include "server/verifier.h"

#include <algorithm>

#include "app/verify.h"
#include "game/game_state.h"
#include "game/maps.h"
#include "game/replay/replay_code.h"

namespace server {

namespace {
std::filesystem::path gScenes;
}

std::optional<Claim> readClaim(std::string_view code, std::string& reason) {
    auto d = game::replay::decode(code);
    if (!d.replay) {
        reason = d.error;
        return std::nullopt;
    }
    const auto& r = *d.replay;
    Claim c;
    c.map = r.map;
    c.rules = r.rules;
    c.seed = r.seed;
    c.origin = r.origin == game::replay::SeedOrigin::Server  ? Origin::Ticket
               : r.origin == game::replay::SeedOrigin::Daily ? Origin::Daily
                                                             : Origin::Free;
    c.originValue = r.originValue;
    c.fingerprint = r.fingerprint;
    c.score = r.score;
    c.over = r.over;
    c.steps = r.steps.size();
    try {
        c.canonical = game::replay::encode(r);
    } catch (const std::invalid_argument& e) {
        reason = e.what();
        return std::nullopt;
    }
    return c;
}

int rulesVersion() { return game::replay::kRulesVersion; }

std::vector<std::string> dailyMaps() {
    std::vector<std::string> maps;
    for (const auto& row : game::kMaps)
        if (row.menuOperation[0] != '\0') maps.emplace_back(row.className);
    return maps;
}

double fastestStepsPerSecond(const std::string& map) {
    const auto& row = game::mapRow(map);
    float fastest = game::kStartUpdatesPerSecond;
    for (const auto& s : row.speeds) fastest = std::max(fastest, s.rate);
    return fastest;
}

std::uint64_t boardFingerprint(const std::string&) { return 0; }

void prepareVerifier(const std::filesystem::path& scenesDir) {
    gScenes = scenesDir;
    // The first play registers the game's behaviours; done here, before the threads, it is
    // never raced.
    game::replay::Replay probe;
    probe.map = game::kMaps[0].className;
    (void)app::verifyReplay(probe, gScenes);
}

Outcome replayCode(const std::string& code) {
    const auto v = app::verifyCode(code, gScenes);
    return {v.error, v.score, v.over};
}

}  // namespace server
