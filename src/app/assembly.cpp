/*
 * Puts a game together from a run's choices and a platform's parts, then steps it. startRun
 * settles a shared replay first, because an accepted one changes both the first scene and the
 * edition, and only then builds the setup and the engine. It loads no scene: openFirstScene does
 * that later, and runFrame follows once per frame.
 */
#include "app/assembly.h"

#include <chrono>

#include "app/verify.h"
#include "game/game_state.h"
#include "game/register.h"
#include "game/replay/best_run.h"
#include "game/scoring/score_label.h"
#include "game/store_rules.h"

namespace app {

std::unique_ptr<engine::Engine> makeEngine(GameSetup setup) {
    engine::EngineConfig config;
    config.sceneDirs = std::move(setup.sceneDirs);
    config.seed = setup.seed;
    config.logToStderr = setup.logToStderr;
    config.canvas = setup.canvas;
    // With no service given, the fallback takes false for both arguments, which setupFor fills
    // with adFree and adsFail.
    auto ads = setup.ads ? std::move(setup.ads) : game::makeAdService(false, false);
    auto e = std::make_unique<engine::Engine>(std::move(config), std::move(setup.store), std::move(setup.audio),
                                              std::move(ads));
    game::registerBehaviours(e->behaviours());
    game::prepare(*e);
    return e;
}

GameSetup setupFor(const RunChoices& run) {
    GameSetup setup;
    // The folders are searched in order, so this one has to be pushed first for its scenes to win
    // over the shared ones.
    if (run.adFree) setup.sceneDirs.push_back(run.scenes / "adfree");
    setup.sceneDirs.push_back(run.scenes);
    setup.seed =
        run.seed ? *run.seed : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    setup.logToStderr = run.verbose;
    setup.canvas = run.canvas;
    setup.ads = game::makeAdService(run.adFree, run.adsFail);
    return setup;
}

StoreRules storeRules() {
    return {game::acceptStoredValue, game::online::storedTextRule(game::replay::storedTextRule()),
            game::storedMergeRule()};
}

Started startRun(RunChoices run, PlatformParts parts) {
    Started s;
    s.opening.scene = run.firstScene;
    if (run.replayCode) {
        // An empty refusal means the run may be played: a failed decode and a failed check both
        // leave their reason there, and either one leads to the main menu.
        auto decoded = game::replay::decode(*run.replayCode);
        if (!decoded.replay)
            s.opening.refusal = decoded.error;
        else
            s.opening.refusal = verifyReplayOn(*decoded.replay, run.replayScenes).error;
        if (s.opening.refusal.empty()) {
            s.opening.scene = game::replay::sceneOfMap(decoded.replay->map);
            // A run opened from outside offers its map, as a shared link does.
            s.opening.replay = game::replay::Playback{std::move(*decoded.replay), false, true};
            // Must come before setupFor, which picks the scene folders and the ad service from
            // adFree.
            run.adFree = s.opening.replay->replay.adFree;
        } else {
            s.opening.scene = "NewMainMenu";
        }
    }
    GameSetup setup = setupFor(run);
    if (parts.store) setup.store = parts.store(storeRules());
    setup.audio = std::move(parts.audio);
    s.engine = makeEngine(std::move(setup));
    if (parts.share) game::gameState(*s.engine).replay.onShare = std::move(parts.share);
    return s;
}

void openFirstScene(engine::Engine& e, Opening opening,
                    const std::function<void(engine::Engine&, const std::string& why)>& refused) {
    // Set before the load, so the run is already waiting when the scene starts.
    if (opening.replay) game::gameState(e).replay.pending = std::move(opening.replay);
    e.loadFirstScene(opening.scene);
    if (!opening.refusal.empty() && refused) refused(e, opening.refusal);
}

bool runFrame(engine::Engine& e, double dt, const engine::FrameInput& input, engine::Drawer* drawer,
              engine::FrameCache* cache) {
    e.frame(dt, input);
    game::online::pump(e);
    if (!drawer) return false;
    if (cache) return cache->draw(e, *drawer);
    e.draw(*drawer);
    return true;
}

}  // namespace app
