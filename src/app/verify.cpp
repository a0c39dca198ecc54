/*
 * Plays a recorded run again without a window and reports how it went. There are two ways:
 * verifyReplay uses the rules alone, while playHeadless builds an engine and lets the map's scene
 * play the run back. Both fill a Verified and take their step hashes with the same function, so
 * the results can be compared. verifyReplayOn uses an engine just to read a map's configuration,
 * then plays by the rules. A non-empty error marks a refusal; score, length and steps then keep
 * their defaults.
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
#include "game/replay/replay_rules.h"

namespace app {

std::uint32_t stateHash(const game::MapController& m) { return game::rules::stateHash(m.rulesGame()); }

namespace {

// What a replay played headless tells on its way: its map has started, a step was taken.
struct Listener {
    game::replay::Hook<const game::MapController&, double /*gameTime*/> onStep;
};

Verified playHeadless(const game::replay::Replay& replay, std::vector<std::filesystem::path> sceneDirs,
                      const Listener& listen) {
    Verified v;
    v.map = replay.map;
    // No sound, no stored settings and no ads: nothing of them reaches the rules.
    GameSetup setup;
    setup.sceneDirs = std::move(sceneDirs);
    setup.logToStderr = false;
    setup.ads = std::make_unique<engine::NullAdService>();
    // Made before the engine, which so never outlives what it tells of a step.
    const game::MapController* map = nullptr;
    // Remembers the map at each step, so the outcome can be read from it after the loop without
    // searching the scene.
    auto stepped = [&](const game::MapController& m) {
        map = &m;
        if (listen.onStep) listen.onStep(m, m.engine().clock.gameTime);
    };
    const auto engine = makeEngine(std::move(setup));
    engine::Engine& e = *engine;
    auto& rs = game::gameState(e).replay;
    // Has to be in place before the scene loads, as in openFirstScene.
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
            // A bound in case the playback never reports its end: 100 steps allow 464 frames.
            const long limit = 4 * static_cast<long>(replay.steps.size()) + 64;
            // The clamp keeps a negative or endless wait from becoming the frame's time step.
            for (long n = 0; n < limit && !rs.playbackEnded; ++n)
                e.frame(std::clamp(e.secondsUntilDue(), 0.0, 10.0), idle);
        }
    } catch (const engine::SceneError& err) {
        v.error = err.what();
    }
    if (!v.error.empty()) return v;
    // No step was reported, as with a replay that holds none, so the map is looked up in the scene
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

// A null config is handed on as it is. Without keepStepHashes no callback is passed, and
// stepHashes stays empty.
Verified verifyReplay(const game::replay::Replay& replay, bool keepStepHashes, const game::rules::Config* config) {
    std::vector<std::uint32_t> hashes;
    auto keep = [&](const game::rules::Game& g, double) { hashes.push_back(game::rules::stateHash(g)); };
    const auto out = game::replay::check(replay, keepStepHashes ? game::rules::StepSeen(keep) : nullptr, config);
    Verified v;
    v.map = replay.map;
    v.error = out.refused;
    if (!v.error.empty()) return v;
    v.score = out.score;
    v.length = out.length;
    v.steps = out.steps;
    v.gameSeconds = out.gameSeconds;
    v.over = out.over;
    v.finalHash = out.finalHash;
    v.stepHashes = std::move(hashes);
    return v;
}

std::optional<game::rules::Config> sceneConfig(const std::string& mapClass, const std::filesystem::path& scenesDir,
                                               std::string& why) {
    // Null for a class name that is no known map; this must be ruled out before mapRow is asked
    // about it below.
    const char* scene = game::replay::sceneOfMap(mapClass);
    if (!scene) {
        why = "no map " + mapClass;
        return std::nullopt;
    }
    GameSetup setup;
    // A map without advertising is the ad-free edition's, whose scenes come first.
    if (!game::mapRow(mapClass).ads) setup.sceneDirs.push_back(scenesDir / "adfree");
    setup.sceneDirs.push_back(scenesDir);
    setup.logToStderr = false;
    setup.ads = std::make_unique<engine::NullAdService>();
    const auto engine = makeEngine(std::move(setup));
    try {
        engine->loadFirstScene(scene);
    } catch (const engine::SceneError& err) {
        why = err.what();
        return std::nullopt;
    }
    const auto* m = engine->findObjectOfType<game::MapController>();
    // The scene may load and still hold another map, whose configuration would be the wrong one to
    // check against.
    if (!m || mapClass != m->variant().className) {
        why = "the scenes hold no map " + mapClass;
        return std::nullopt;
    }
    // Copied into the result before the engine, and the map with it, is destroyed on return.
    return m->config();
}

Verified verifyOnEngine(const game::replay::Replay& replay, const std::filesystem::path& scenesDir,
                        bool keepStepHashes) {
    std::vector<std::filesystem::path> dirs;
    if (replay.adFree) dirs.push_back(scenesDir / "adfree");
    dirs.push_back(scenesDir);
    std::vector<std::uint32_t> hashes;
    auto keep = [&](const game::MapController& m, double) { hashes.push_back(stateHash(m)); };
    Listener listen;
    // Left unset otherwise, and playHeadless tests for that before calling it.
    if (keepStepHashes) listen.onStep = keep;
    Verified v = playHeadless(replay, std::move(dirs), listen);
    v.stepHashes = std::move(hashes);
    return v;
}

// When the configuration cannot be read, the result carries that reason and nothing is played.
Verified verifyReplayOn(const game::replay::Replay& replay, const std::filesystem::path& scenesDir) {
    if (scenesDir.empty()) return verifyReplay(replay);
    Verified refused;
    const auto config = sceneConfig(replay.map, scenesDir, refused.error);
    return config ? verifyReplay(replay, false, &*config) : refused;
}

Verified verifyCode(const std::string& code, bool keepStepHashes) {
    auto decoded = game::replay::decode(code);
    if (!decoded.replay) {
        Verified v;
        v.error = decoded.error;
        return v;
    }
    return verifyReplay(*decoded.replay, keepStepHashes);
}

// Eight digits per hash, highest first and zeros kept, with no separator: 0x1a2b becomes
// "00001a2b". A reader can therefore cut the text every eight characters.
std::string hexHashes(const std::vector<std::uint32_t>& hashes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(hashes.size() * 8);
    for (const auto h : hashes)
        for (int k = 7; k >= 0; --k) s += kHex[(h >> (4 * k)) & 15];
    return s;
}

// Built on the text of verifiedJson, so a field added there shows up here too. The error key is
// present only after a refusal.
std::string verifiedDetailJson(const Verified& v) {
    auto j = nlohmann::ordered_json::parse(verifiedJson(v));
    if (!v.error.empty()) j["error"] = v.error;
    j["finalHash"] = hexHashes({v.finalHash});
    j["stepHashes"] = hexHashes(v.stepHashes);
    return j.dump();
}

// The ordered type writes the keys in the order they are assigned here, so moving a line changes
// the output.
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
