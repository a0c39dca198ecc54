#include "game/replay/best_run.h"

#include "game/replay/replay_rules.h"
#include "game/rules/classic.h"
#include "game/scoring/map_best.h"

namespace game::replay {

namespace {

constexpr const char* kPrefix = "bestRun.";

// The map class of a best-run key, or empty when the key is no best run's.
std::string mapOfKey(const std::string& key) {
    const std::string prefix = kPrefix;
    if (key.rfind(prefix, 0) != 0) return {};
    auto map = key.substr(prefix.size());
    return mapIndex(map) < 0 ? std::string() : map;
}

// Why `text` under `key` is no best run, or empty when it is one; the run then goes to `run`.
std::string refusal(const std::string& key, const std::string& text, std::optional<Replay>* run) {
    const auto map = mapOfKey(key);
    if (map.empty()) return "no map's best run";
    // The decoder refuses these too; saying it here spares decoding a megabyte.
    if (text.size() > kMaxCodeChars) return std::to_string(text.size()) + " characters, more than a replay code holds";
    auto decoded = decode(text);
    if (!decoded.replay) return decoded.error;
    if (decoded.replay->map != map) return "a run of " + decoded.replay->map + ", not of " + map;
    if (!decoded.replay->over) return "a run that never ended";
    if (decoded.replay->relaxed) return "a run of the relaxed rules, which never counts on the classic board";
    // A run counts for what its moves reach, never for what it claims.
    const auto checked = check(*decoded.replay);
    if (!checked.refused.empty()) return checked.refused;
    decoded.replay->score = checked.score;
    if (run) *run = std::move(decoded.replay);
    return {};
}

// The stored run of the map, or nothing with the reason in `why` (empty when none is stored).
std::optional<Replay> readRun(const engine::Store& store, const std::string& mapClass, std::string& why) {
    const auto key = bestRunKey(mapClass);
    const auto text = store.getText(key);
    std::optional<Replay> run;
    if (text) why = refusal(key, *text, &run);
    return run;
}

}  // namespace

std::string bestRunKey(const std::string& mapClass) { return kPrefix + mapClass; }

std::string bestRunRefusal(const std::string& key, const std::string& text) { return refusal(key, text, nullptr); }

engine::Store::TextRule storedTextRule() {
    return {[](const std::string& key) { return key.rfind(kPrefix, 0) == 0; }, bestRunRefusal};
}

std::optional<Replay> bestRun(const engine::Store& store, const std::string& mapClass) {
    std::string why;
    return readRun(store, mapClass, why);
}

std::optional<Replay> bestRun(const engine::Store& store, const std::string& mapClass, std::uint64_t fingerprint,
                              const LogLine& log) {
    std::string why;
    auto run = readRun(store, mapClass, why);
    const rules::Config* shipped = rules::classicConfig(mapClass);
    if (run && (!shipped || rules::fingerprint(*shipped) != fingerprint)) {
        why = "it was recorded on another board";
        run.reset();
    }
    if (!why.empty() && log) log("best run of " + mapClass + " not used: " + why);
    return run;
}

bool sameRun(const Replay& a, const Replay& b) {
    return a.map == b.map && a.adFree == b.adFree && a.seed == b.seed && a.score == b.score && a.over == b.over &&
           a.steps == b.steps && a.expiries == b.expiries;
}

bool keepIfBest(engine::Store& store, const Replay& game, const std::string& code) {
    const MapRow* map = findMap(game.map);
    return map && MapBest(store, *map, game.relaxed).keep(game, code);
}

}  // namespace game::replay
