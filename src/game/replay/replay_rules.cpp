/*
 * Turns a replay into a rules configuration, then has the rules library play its steps on it. A
 * replay whose map, edition or board does not match is refused before any step is played.
 */
#include "game/replay/replay_rules.h"

#include <vector>

#include "game/maps.h"
#include "game/rules/classic.h"

namespace game::replay {

static_assert(rules::kRulesVersion == kRulesVersion, "the replay codes and the rules library name one version");

std::optional<rules::Config> configOf(const Replay& r, std::string& why, const rules::Config* given) {
    const rules::Config* shipped = rules::classicConfig(r.map);
    // The walled map is played in one edition each: the ad-free one has its own controller,
    // the map without advertising.
    const MapRow* row = findMap(r.map);
    // Equal flags mean the wrong edition: a row with ads needs adFree false. A given configuration
    // does not lift this check.
    if (!shipped || !row || row->ads == r.adFree) {
        why = "this replay is of another map (" + r.map + ")";
        return std::nullopt;
    }
    rules::Config c = given ? *given : *shipped;
    c.relaxed = r.relaxed;
    // Compared only after relaxed is copied in, so the fingerprint is taken of the configuration
    // that will be played. Zero means format 1, which has just the 16-bit board value.
    const bool sameBoard =
        r.fingerprint != 0 ? r.fingerprint == rules::fingerprint(c) : r.board == rules::boardFingerprint16(c);
    if (!sameBoard) {
        why = "this replay was recorded on another board";
        return std::nullopt;
    }
    return c;
}

rules::Outcome check(const Replay& r, const rules::StepSeen& onStep, const rules::Config* given) {
    std::string why;
    const auto c = configOf(r, why, given);
    if (!c) {
        // onStep is not called on this path.
        rules::Outcome o;
        o.refused = why;
        return o;
    }
    std::vector<rules::Cell> steps;
    steps.reserve(r.steps.size());
    for (const auto d : r.steps) steps.push_back(toCell(d));
    const rules::Recording rec{.steps = steps, .expiries = r.expiries, .claimsOver = r.over, .claimedScore = r.score};
    return rules::play(*c, r.seed, rec, onStep);
}

}  // namespace game::replay
