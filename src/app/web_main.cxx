// The browser program: the engine built as the native one is, driven by the page's frames.
//
// Page address options: ?scene=NAME starts elsewhere than the main menu, ?seed=N replays a
// game, ?adfree=1 runs the ad-free edition, ?trace=1 offers each frame's trace to the page,
// ?log=1 prints the debug log to the console, ?offscreen=0 draws on the main thread rather than
// in the drawing worker; in a build with the trace, ?drawcheck=1 draws every frame again in
// full on a canvas the page does not show and compares the two.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "app/verify.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/frame_cache.h"
#include "engine/scene.h"
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"
#include "platform/openal/openal_backend.h"
#include "platform/web/web_http.h"
#include "platform/web/web_platform.h"

namespace {

namespace web = platform::web;

// The share panel's note follows the clipboard write when it settles, and a link that could not
// be copied stands selectable over the panel while the panel is up.
constexpr const char* kCopying = "COPYING THE LINK";
constexpr const char* kCopyFailed = "COPY FAILED: HOLD TO COPY";
struct ShareShown {
    bool linkWanted = false;
    bool linkShown = false;
};

// The program of the page, made by main and kept by the page (see keptApp) for as long as it is
// open: the functions the page calls find it there.
struct WebApp {
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<web::CanvasDrawer> drawer;
    std::unique_ptr<web::WebInput> input;
    engine::DeferredAudioBackend* audio = nullptr;
    engine::FrameCache cache;
    // The full picture beside the one drawn only where it changed, when the page asks.
    std::unique_ptr<web::CanvasDrawer> check;
    std::string trace;
    // Lines logged before the engine exists go to its log once it does.
    std::vector<std::string> earlyLog;
    bool logToConsole = false;
    ShareShown share;
    web::AccessibleShown accessible;
    web::TextEntryShown textEntry;
    long measuredAt = -1;  // the window resize the canvas was last measured at
    // What the page reads back from the functions it calls, kept until the next call.
    std::string playState;
    std::string verified;

    // Warnings of the page (storage refused, no audio) reach the console always; the engine's
    // log then prints them again only when the debug log is asked for.
    void logLine(const std::string& line) {
        if (!logToConsole) std::fprintf(stderr, "%s\n", line.c_str());
        if (engine)
            engine->log(line);
        else
            earlyLog.push_back(line);
    }
};

// clang-format off
EM_JS(void, jsKeepApp, (void* app), { Module.snakeApp = app; });
EM_JS(void*, jsKeptApp, (), { return Module.snakeApp || 0; });
// clang-format on

// The page's program, or none before main has made it.
WebApp* keptApp() { return static_cast<WebApp*>(jsKeptApp()); }

bool flag(const std::string& name) {
    auto v = web::queryParam(name);
    return v && *v != "0" && *v != "false";
}

void syncShare(WebApp& app) {
    auto& e = *app.engine;
    auto& shared = game::gameState(e).replay.shared;
    auto& shown = app.share;
    // Most frames have nothing to follow, and ask nothing of the scene.
    if (!shown.linkWanted && !shown.linkShown && shared.note != kCopying) return;
    auto* panel = e.findByName("sharePanel");
    const bool up = panel && panel->activeInHierarchy();
    if (const auto copied = web::takeCopyOutcome(); copied && up && shared.note == kCopying) {
        shared.note = *copied ? "LINK COPIED" : kCopyFailed;
        if (auto* note = e.findByName("shareNote"); note && note->visual) note->visual->text = shared.note;
        shown.linkWanted = !*copied;
    }
    if (shown.linkWanted && up) {
        // Between the note and the QR code, as wide as the note.
        const auto* note = e.findByName("shareNote");
        const auto* qr = e.findByName("shareQr");
        if (note && qr) {
            const engine::Rect n = e.canvasRect(*note), q = e.canvasRect(*qr);
            const float top = n.y + n.h, bottom = std::max(top + 30, q.y);
            web::showShareLink({n.x, top, n.w, bottom - top});
            shown.linkShown = true;
        }
        shown.linkWanted = false;
    }
    if (shown.linkShown && !up) {
        web::hideShareLink();
        shown.linkShown = false;
    }
}

// One frame of the page; answers how long the page may sleep before the next one: none while the
// picture changes, else until something falls due (an input wakes it sooner).
double pageFrame(WebApp& app, double dt) {
    engine::FrameInput in = app.input->take();
    // The layout follows the page: a resize or a turn of the phone gives the canvas a new shape
    // (asked of the page's layout only then, since asking costs a layout check).
    double cssW = 0, cssH = 0;
    if (const long resizes = web::windowResizes();
        resizes != app.measuredAt &&
        emscripten_get_element_css_size("#canvas", &cssW, &cssH) == EMSCRIPTEN_RESULT_SUCCESS) {
        app.measuredAt = resizes;
        const engine::Vec2i c = engine::canvasForScreen(static_cast<int>(cssW), static_cast<int>(cssH));
        if (c != app.engine->screenSize()) {
            app.drawer->setCanvas(c);
            app.input->setCanvas(c);
            if (app.check) app.check->setCanvas(c);
            in.canvas = c;
        }
    }
    // A new canvas size clears the canvas, so that frame is drawn whether it changed or not;
    // otherwise a frame like the last one is not drawn at all.
    if (app.drawer->beginFrame()) app.cache.invalidate();
    app.engine->setPrefersReducedMotion(web::prefersReducedMotion());
    const bool drawn = app::runFrame(*app.engine, dt, in, app.drawer.get(), &app.cache);
    if (drawn) web::markFrameDrawn();
    app.drawer->flush();
    web::syncAccessibility(*app.engine, app.accessible);
    web::syncTextEntry(*app.engine, *app.input, app.textEntry);
    syncShare(app);
    if (app.check) {
        app.check->beginFrame();
        app.engine->draw(*app.check);
        app.check->flush();
        web::compareWithFullDrawing(app.cache.lastAreas());
    }
    web::presentFrame();
    if (const int ms = app.engine->takeVibration()) web::vibrate(ms);
    return drawn || app.check ? 0 : app.engine->secondsUntilDue();
}

// SHARE in the browser: the phone's share sheet, else the clipboard and a QR code.
game::replay::Shared share(WebApp& app, const std::string& line, const std::string& code) {
    game::replay::Shared shown;
    const auto answer = web::share(line, code);
    if (answer.sheet) return shown;  // the share sheet took it, and says what it did itself
    // Nothing is said copied before the clipboard says so; without one, the link is shown.
    shown.note = answer.copying ? kCopying : kCopyFailed;
    app.share.linkWanted = !answer.copying;
    shown.qrSize = answer.qrSize;
    shown.qrModules = answer.qrModules;
    shown.qrTooLong = answer.qrTooLong;
    return shown;
}

// The run the page's address chooses: ?scene, ?seed, ?adfree, ?log, and a shared run's #r=CODE.
app::RunChoices choicesOfPage(WebApp& app) {
    app::RunChoices run;
    // The scene files come from the page, which fetches them beside the game.
    engine::setSceneFileSource(&web::sceneFileText);
    run.scenes = "/scenes";
    // The canvas takes the phone's shape (inside its safe area), so a tall phone has no bands.
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) == EMSCRIPTEN_RESULT_SUCCESS)
        run.canvas = engine::canvasForScreen(static_cast<int>(cssW), static_cast<int>(cssH));
    // Debug lines go to the trace; to the console only when the page asks with ?log=1.
    run.verbose = app.logToConsole = flag("log");
    // A link that cannot be played (damaged, or recorded on another board, which is known only
    // by playing it) says why, and the main menu opens.
    run.replayCode = web::takeReplayFragment();
    run.adFree = web::queryParam("adfree") ? flag("adfree") : bool(SNAKE_AD_FREE_DEFAULT);
    if (auto seed = web::queryParam("seed")) {
        try {
            run.seed = std::stoull(*seed);
        } catch (const std::exception&) {
            app.logLine("seed: '" + *seed + "' is not a number; a random seed is used");
        }
    }
    if (auto scene = web::queryParam("scene")) run.firstScene = *scene;
    return run;
}

}  // namespace

// Called by the page at the player's first gesture: sound may start now.
extern "C" EMSCRIPTEN_KEEPALIVE void snakeOpenAudio() {
    auto* app = keptApp();
    if (app && app->audio && !app->audio->opened())
        app->audio->open(platform::openal::createOpenAlBackend([app](const std::string& l) { app->logLine(l); }));
}

// A screen reader pressed the DOM button of a canvas button ("close": the advertisement's).
extern "C" EMSCRIPTEN_KEEPALIVE void snakePressButton(const char* id) {
    auto* app = keptApp();
    if (!app || !app->input || !app->engine) return;
    if (std::string(id) == "close") {
        if (const auto c = app->engine->overlay().closeControl()) app->input->tapAt({c->x + c->w / 2, c->y + c->h / 2});
        return;
    }
    app->input->pressNamed(id);
}

// A screen reader moved to the DOM button of a canvas button: the game's focus follows.
extern "C" EMSCRIPTEN_KEEPALIVE void snakeFocusButton(const char* id) {
    if (auto* app = keptApp(); app && app->input) app->input->focusNamed(id);
}

// The map in play, as "ALIVE LENGTH STEPS" (1 or 0, the snake's cells, the steps taken), or ""
// off the maps: what `make bench-web` reads to steer a long snake and to check that the snake it
// measures lives. The trace says far more, but the players' build has none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* snakePlayState() {
    auto* app = keptApp();
    const auto* map = app && app->engine ? app->engine->findObjectOfType<game::MapController>() : nullptr;
    if (!map) return "";
    app->playState = std::to_string(map->isAlive() && !map->gameIsOver() ? 1 : 0) + " " +
                     std::to_string(map->snakeCells().size()) + " " + std::to_string(map->stepsTaken());
    return app->playState.c_str();
}

// The latest frame's trace as JSON text, or "" when the page was opened without ?trace=1.
extern "C" EMSCRIPTEN_KEEPALIVE const char* snakeTraceJson() {
    auto* app = keptApp();
    return app ? app->trace.c_str() : "";
}

#if SNAKE_TRACE
// For the tests: a replay code played again headless on an engine of its own, with the hash of
// every step, as JSON text. The players' build leaves it out with the trace.
extern "C" EMSCRIPTEN_KEEPALIVE const char* snakeVerifyReplay(const char* code) {
    auto* app = keptApp();
    if (!app) return "";
    app->verified = app::verifiedDetailJson(app::verifyCode(code, true));
    return app->verified.c_str();
}
#endif

int main() {
    // Made once and never freed: the page keeps it for as long as it is open.
    auto* app = new WebApp;
    jsKeepApp(app);
    app::PlatformParts parts;
    const auto logLine = [app](const std::string& line) { app->logLine(line); };
    parts.store = [logLine](app::StoreRules rules) {
        return std::make_unique<web::LocalStorageStore>(logLine, std::move(rules.accept), std::move(rules.text),
                                                        std::move(rules.merge));
    };
    // Opening OpenAL makes the browser's audio context, a long pause at start-up for sound no
    // browser plays before the first gesture anyway; the page opens it at that gesture.
    auto audio = std::make_unique<engine::DeferredAudioBackend>();
    app->audio = audio.get();
    parts.audio = std::move(audio);
    parts.share = [app](const std::string& line, const std::string& code) { return share(*app, line, code); };
    auto started = app::startRun(choicesOfPage(*app), std::move(parts));
    app->engine = std::move(started.engine);
    // The leaderboard is the page's own origin; nothing is sent unless ONLINE SCORES is on.
    game::gameState(*app->engine).online.client = web::makeFetchClient();
    for (const auto& line : app->earlyLog) app->engine->log(line);
    app->earlyLog.clear();

    if (flag("trace")) {
#if SNAKE_TRACE
        app->engine->onTrace = [app](const nlohmann::json& f) { app->trace = f.dump(); };
#else
        // The players' build leaves the trace out of the download; `make test` builds it in.
        std::fprintf(stderr, "snake: this build has no trace (build it with SNAKE_TRACE on)\n");
#endif
    }
#if SNAKE_TRACE
    const bool drawCheck = flag("drawcheck");
#else
    const bool drawCheck = false;
#endif

    try {
        app::openFirstScene(*app->engine, std::move(started.opening), [](engine::Engine&, const std::string& why) {
            web::notice("This replay link cannot be played: " + why);
        });
    } catch (const engine::SceneError& err) {
        std::fprintf(stderr, "snake: %s\n", err.what());
        web::showFatal(err.what());
        return 1;
    }

    const engine::Vec2i canvas = app->engine->screenSize();
    app->drawer = std::make_unique<web::CanvasDrawer>(canvas);
    if (drawCheck) app->check = std::make_unique<web::CanvasDrawer>(canvas, true);
    app->input = std::make_unique<web::WebInput>(canvas);
    // Hidden pages get no frames, so the pause is played out at once, with no time passing.
    app->input->onLeave = [app] { pageFrame(*app, 0); };
    app->input->onReturn = [] { web::restartFrameClock(); };
    app->input->install();
    web::installAudioUnlock();
    web::runMainLoop([app](double dt) { return pageFrame(*app, dt); }, app::kLongestFrameStep);
    return 0;
}
