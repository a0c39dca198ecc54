#include "app/assembly.h"

#include <chrono>

#include "app/verify.h"
#include "game/game_state.h"
#include "game/register.h"

namespace app {

std::unique_ptr<engine::Engine> makeEngine(GameSetup setup) {
    engine::EngineConfig config;
    config.sceneDirs = std::move(setup.sceneDirs);
    config.seed = setup.seed;
    config.logToStderr = setup.logToStderr;
    config.canvas = setup.canvas;
    auto ads = setup.ads ? std::move(setup.ads) : game::makeAdService(false, false);
    auto e = std::make_unique<engine::Engine>(std::move(config), std::move(setup.store), std::move(setup.audio),
                                              std::move(ads));
    game::registerBehaviours(e->behaviours());
    game::prepare(*e);
    return e;
}

GameSetup setupFor(const RunChoices& run) {
    GameSetup setup;
    if (run.adFree) setup.sceneDirs.push_back(run.scenes / "adfree");
    setup.sceneDirs.push_back(run.scenes);
    setup.seed =
        run.seed ? *run.seed : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    setup.logToStderr = run.verbose;
    setup.canvas = run.canvas;
    setup.ads = game::makeAdService(run.adFree, run.adsFail);
    return setup;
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
