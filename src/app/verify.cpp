/*
 * Plays a recorded run again on an engine of its own and reports how it ended. verifyReplay and
 * raceOf both go through playHeadless and differ in the Listener they pass: one collects a hash
 * for each step, the other builds a race. A refused replay or a scene error comes back as text in
 * Verified::error, which raceOf turns into a null pointer. The JSON functions then write a
 * Verified out as text.
 */
#include "app/verify.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/assembly.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"

namespace app {

// Hashes are compared with stored ones, so adding, dropping or reordering a value here makes the
// stored ones stale.
std::uint32_t stateHash(const game::MapController& m) {
    game::replay::Fnv f;
    for (const auto c : m.snakeCells()) f.add(c);
    for (const auto c : m.fruitCells()) f.add(c);
    f.add(m.rainbowCell());
    // Three flags share one number: an active rainbow on a living snake in a running game gives 1
    // + 2 + 0 = 3.
    f.add((m.rainbowActive() ? 1u : 0u) | (m.isAlive() ? 2u : 0u) | (m.gameIsOver() ? 4u : 0u));
    f.add(static_cast<std::uint32_t>(m.score()));
    f.add(static_cast<std::uint32_t>(m.growthPending()));
    f.add(static_cast<std::uint32_t>(m.eatenCount()));
    return f.h;
}

namespace {

// What a replay played headless tells on its way: its map has started, a step was taken.
struct Listener {
    game::replay::Hook<const game::MapController&, double /*gameTime*/> onStart, onStep;
};

Verified playHeadless(const game::replay::Replay& replay, std::vector<std::filesystem::path> sceneDirs,
                      const Listener& listen) {
    Verified v;
    v.map = replay.map;
    // No sound, no stored settings and no ads: nothing of them reaches the rules.
    GameSetup setup;
    setup.sceneDirs = std::move(sceneDirs);
    setup.logToStderr = false;
    // Given explicitly because makeEngine puts its own ad service in place of an empty pointer.
    setup.ads = std::make_unique<engine::NullAdService>();
    // Made before the engine, which so never outlives what it tells of a step.
    const game::MapController* map = nullptr;
    auto stepped = [&](const game::MapController& m) {
        map = &m;
        if (listen.onStep) listen.onStep(m, m.engine().clock.gameTime);
    };
    const auto engine = makeEngine(std::move(setup));
    engine::Engine& e = *engine;
    auto& rs = game::gameState(e).replay;
    // The replay must be waiting before the scene starts, since rs.refused is read right after the
    // first frame.
    rs.pending = game::replay::Playback{replay};
    rs.onStep = stepped;
    const engine::FrameInput idle;
    try {
        e.loadFirstScene(game::replay::sceneOfMap(replay.map));
        // One frame to start the scene, then one frame per due wait: every step gets a frame
        // of its own before the next, as at any display's rate, and nothing is waited for.
        e.frame(0, idle);
        v.error = rs.refused;
        if (v.error.empty()) {
            if (const auto* started = e.findObjectOfType<game::MapController>(); started && listen.onStart)
                listen.onStart(*started, e.clock.gameTime);
            // Ends the loop even if playbackEnded never becomes true; a replay of 100 steps gets
            // at most 464 frames.
            const long limit = 4 * static_cast<long>(replay.steps.size()) + 64;
            for (long n = 0; n < limit && !rs.playbackEnded; ++n)
                e.frame(std::clamp(e.secondsUntilDue(), 0.0, 10.0), idle);
        }
    } catch (const engine::SceneError& err) {
        v.error = err.what();
    }
    if (!v.error.empty()) return v;
    // stepped sets map, so a run without a single step leaves it null and the map is looked up
    // instead.
    if (!map) map = e.findObjectOfType<game::MapController>();
    if (!map) {
        v.error = "the replay's map did not start";
        return v;
    }
    v.score = map->score();
    v.length = static_cast<int>(map->snakeCells().size());
    v.steps = map->stepsTaken();
    v.gameSeconds = e.clock.gameTime;
    v.over = map->gameIsOver();
    v.finalHash = stateHash(*map);
    return v;
}

}  // namespace

Verified verifyReplay(const game::replay::Replay& replay, const std::filesystem::path& scenesDir, bool keepStepHashes) {
    std::vector<std::filesystem::path> dirs;
    if (replay.adFree) dirs.push_back(scenesDir / "adfree");
    dirs.push_back(scenesDir);
    std::vector<std::uint32_t> hashes;
    auto keep = [&](const game::MapController& m, double) { hashes.push_back(stateHash(m)); };
    Listener listen;
    if (keepStepHashes) listen.onStep = keep;
    Verified v = playHeadless(replay, std::move(dirs), listen);
    // Hashes gathered before a scene error are kept beside the error.
    v.stepHashes = std::move(hashes);
    return v;
}

std::shared_ptr<const game::replay::Race> raceOf(const game::replay::Replay& run,
                                                 std::vector<std::filesystem::path> sceneDirs) {
    std::unique_ptr<game::replay::Race> race;
    double startedAt = 0;
    auto started = [&](const game::MapController& m, double gameTime) {
        race = std::make_unique<game::replay::Race>(m.snakeCells());
        startedAt = gameTime;
    };
    auto stepped = [&](const game::MapController& m, double gameTime) {
        // stepsTaken already counts the step just made, so the first step has index 0. Steps
        // beyond the recorded ones are not added to the race.
        const auto taken = static_cast<std::size_t>(m.stepsTaken() - 1);
        if (race && taken < run.steps.size())
            race->addStep(gameTime - startedAt, m.head(), run.steps[taken], static_cast<int>(m.snakeCells().size()),
                          m.score());
    };
    Listener listen;
    listen.onStart = started;
    listen.onStep = stepped;
    const Verified v = playHeadless(run, std::move(sceneDirs), listen);
    // An error can come after the race was begun, so a partly filled race is dropped here.
    if (!v.error.empty() || !race) return nullptr;
    return race;
}

Verified verifyCode(const std::string& code, const std::filesystem::path& scenesDir, bool keepStepHashes) {
    auto decoded = game::replay::decode(code);
    if (!decoded.replay) {
        Verified v;
        v.error = decoded.error;
        return v;
    }
    return verifyReplay(*decoded.replay, scenesDir, keepStepHashes);
}

// Writes the highest digit first and keeps leading zeros, so 0x1a2b becomes 00001a2b. With no
// separators, the hash at index n starts at character 8 * n.
std::string hexHashes(const std::vector<std::uint32_t>& hashes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(hashes.size() * 8);
    for (const auto h : hashes)
        for (int k = 7; k >= 0; --k) s += kHex[(h >> (4 * k)) & 15];
    return s;
}

// Starts from the text of verifiedJson, so the shared keys and their order are set in one place.
std::string verifiedDetailJson(const Verified& v) {
    auto j = nlohmann::ordered_json::parse(verifiedJson(v));
    if (!v.error.empty()) j["error"] = v.error;
    j["finalHash"] = hexHashes({v.finalHash});
    j["stepHashes"] = hexHashes(v.stepHashes);
    return j.dump();
}

// ordered_json keeps the keys in the order they are added, where plain json would sort them. The
// error is not written, so callers have to look at v.error themselves.
std::string verifiedJson(const Verified& v) {
    nlohmann::ordered_json j;
    j["map"] = v.map;
    j["score"] = v.score;
    j["length"] = v.length;
    j["steps"] = v.steps;
    j["gameSeconds"] = v.gameSeconds;
    j["over"] = v.over;
    j["rules"] = v.rules;
    return j.dump();
}

}  // namespace app
