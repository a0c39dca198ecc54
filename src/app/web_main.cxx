// The browser program: the engine built as the native one is, driven by the page's frames.
//
// Page address options: ?scene=NAME starts elsewhere than the main menu, ?seed=N replays a
// game, ?adfree=1 runs the ad-free edition, ?trace=1 offers each frame's trace to the page.
#include <emscripten.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/fields.h"
#include "game/register.h"
#include "game/scoring/score_label.h"
#include "platform/openal/openal_backend.h"
#include "platform/web/web_platform.h"

namespace {

namespace web = platform::web;

struct WebApp {
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<web::CanvasDrawer> drawer;
    std::unique_ptr<web::WebInput> input;
    std::string trace;
    // Lines logged before the engine exists go to its log once it does.
    std::vector<std::string> earlyLog;
};
WebApp gApp;

void logLine(const std::string& line) {
    if (gApp.engine)
        gApp.engine->log(line);
    else
        gApp.earlyLog.push_back(line);
}

bool flag(const std::string& name) {
    auto v = web::queryParam(name);
    return v && *v != "0" && *v != "false";
}

void runFrame(double dt) {
    gApp.engine->frame(dt, gApp.input->take());
    gApp.drawer->beginFrame();
    gApp.engine->draw(*gApp.drawer);
    web::markFrameDrawn();
}

}  // namespace

// The latest frame's trace as JSON text, or "" when the page was opened without ?trace=1.
extern "C" EMSCRIPTEN_KEEPALIVE const char* snakeTraceJson() { return gApp.trace.c_str(); }

int main() {
    game::registerBehaviours();
    engine::EngineConfig config;
    const bool adFree = web::queryParam("adfree") ? flag("adfree") : bool(SNAKE_AD_FREE_DEFAULT);
    if (adFree) config.sceneDirs.push_back("/scenes/adfree");
    config.sceneDirs.push_back("/scenes");
    config.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (auto seed = web::queryParam("seed")) {
        try {
            config.seed = std::stoull(*seed);
        } catch (const std::exception&) {
            logLine("seed: '" + *seed + "' is not a number; a random seed is used");
        }
    }

    auto store = std::make_unique<web::LocalStorageStore>(logLine, game::acceptStoredValue);
    auto audio = platform::openal::createOpenAlBackend(logLine);
    auto ads = game::makeAdService(adFree, false);
    gApp.engine =
        std::make_unique<engine::Engine>(std::move(config), std::move(store), std::move(audio), std::move(ads));
    game::prepare(*gApp.engine);
    for (const auto& line : gApp.earlyLog) gApp.engine->log(line);
    gApp.earlyLog.clear();

    if (flag("trace")) {
        gApp.engine->onTrace = [](const nlohmann::json& f) {
            // The trace lists buttons by their rectangles; a page that drives the game by touch
            // needs the joysticks' as well, so it can drag from their centres.
            nlohmann::json frame = f;
            nlohmann::json sticks = nlohmann::json::array();
            gApp.engine->forEachObject([&](engine::GameObject& o) {
                if (!o.joystick || o.destroyed || o.isTemplate || !o.activeInHierarchy()) return;
                const engine::Rect r = gApp.engine->canvasRect(o);
                sticks.push_back({{"name", o.name}, {"rect", {r.x, r.y, r.w, r.h}}});
            });
            frame["joysticks"] = std::move(sticks);
            gApp.trace = frame.dump();
        };
    }

    const std::string first = web::queryParam("scene").value_or("NewMainMenu");
    try {
        gApp.engine->loadFirstScene(first);
    } catch (const engine::SceneError& err) {
        std::cerr << "snake: " << err.what() << '\n';
        web::showFatal(err.what());
        return 1;
    }

    const engine::Vec2i canvas = gApp.engine->screenSize();
    gApp.drawer = std::make_unique<web::CanvasDrawer>(canvas);
    gApp.input = std::make_unique<web::WebInput>(canvas);
    // Hidden pages get no frames, so the pause is played out at once, with no time passing.
    gApp.input->onLeave = [] { runFrame(0); };
    gApp.input->onReturn = [] { web::restartFrameClock(); };
    gApp.input->install();
    web::installAudioUnlock();
    web::runMainLoop(runFrame, 0.1);
    return 0;
}
