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
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"
#include "game/register.h"
#include "game/replay/best_run.h"
#include "game/scoring/score_label.h"
#include "game/store_rules.h"
#include "platform/openal/openal_backend.h"
#include "platform/web/web_http.h"
#include "platform/web/web_platform.h"

namespace {

namespace web = platform::web;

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
};
WebApp gApp;

bool gLogToConsole = false;

// Warnings of the page (storage refused, no audio) reach the console always; the engine's
// log then prints them again only when the debug log is asked for.
void logLine(const std::string& line) {
    if (!gLogToConsole) std::fprintf(stderr, "%s\n", line.c_str());
    if (gApp.engine)
        gApp.engine->log(line);
    else
        gApp.earlyLog.push_back(line);
}

bool flag(const std::string& name) {
    auto v = web::queryParam(name);
    return v && *v != "0" && *v != "false";
}

// The share panel's note follows the clipboard write when it settles, and a link that could not
// be copied stands selectable over the panel while the panel is up.
constexpr const char* kCopying = "COPYING THE LINK";
constexpr const char* kCopyFailed = "COPY FAILED: HOLD TO COPY";
struct ShareShown {
    bool linkWanted = false;
    bool linkShown = false;
};
ShareShown gShare;

void syncShare() {
    auto& e = *gApp.engine;
    auto& shared = game::gameState(e).replay.shared;
    // Most frames have nothing to follow, and ask nothing of the scene.
    if (!gShare.linkWanted && !gShare.linkShown && shared.note != kCopying) return;
    auto* panel = e.findByName("sharePanel");
    const bool up = panel && panel->activeInHierarchy();
    if (const auto copied = web::takeCopyOutcome(); copied && up && shared.note == kCopying) {
        shared.note = *copied ? "LINK COPIED" : kCopyFailed;
        if (auto* note = e.findByName("shareNote"); note && note->visual) note->visual->text = shared.note;
        gShare.linkWanted = !*copied;
    }
    if (gShare.linkWanted && up) {
        // Between the note and the QR code, as wide as the note.
        const auto* note = e.findByName("shareNote");
        const auto* qr = e.findByName("shareQr");
        if (note && qr) {
            const engine::Rect n = e.canvasRect(*note), q = e.canvasRect(*qr);
            const float top = n.y + n.h, bottom = std::max(top + 30, q.y);
            web::showShareLink({n.x, top, n.w, bottom - top});
            gShare.linkShown = true;
        }
        gShare.linkWanted = false;
    }
    if (gShare.linkShown && !up) {
        web::hideShareLink();
        gShare.linkShown = false;
    }
}

// One frame of the page; answers how long the page may sleep before the next one: none while the
// picture changes, else until something falls due (an input wakes it sooner).
double pageFrame(double dt) {
    engine::FrameInput in = gApp.input->take();
    // The layout follows the page: a resize or a turn of the phone gives the canvas a new shape
    // (asked of the page's layout only then, since asking costs a layout check).
    static long measuredAt = -1;
    double cssW = 0, cssH = 0;
    if (const long resizes = web::windowResizes();
        resizes != measuredAt &&
        emscripten_get_element_css_size("#canvas", &cssW, &cssH) == EMSCRIPTEN_RESULT_SUCCESS) {
        measuredAt = resizes;
        const engine::Vec2i c = engine::canvasForScreen(static_cast<int>(cssW), static_cast<int>(cssH));
        if (c != gApp.engine->screenSize()) {
            gApp.drawer->setCanvas(c);
            gApp.input->setCanvas(c);
            if (gApp.check) gApp.check->setCanvas(c);
            in.canvas = c;
        }
    }
    // A new canvas size clears the canvas, so that frame is drawn whether it changed or not;
    // otherwise a frame like the last one is not drawn at all.
    if (gApp.drawer->beginFrame()) gApp.cache.invalidate();
    gApp.engine->setPrefersReducedMotion(web::prefersReducedMotion());
    const bool drawn = app::runFrame(*gApp.engine, dt, in, gApp.drawer.get(), &gApp.cache);
    if (drawn) web::markFrameDrawn();
    gApp.drawer->flush();
    web::syncAccessibility(*gApp.engine);
    web::syncTextEntry(*gApp.engine, *gApp.input);
    syncShare();
    if (gApp.check) {
        gApp.check->beginFrame();
        gApp.engine->draw(*gApp.check);
        gApp.check->flush();
        web::compareWithFullDrawing(gApp.cache.lastAreas());
    }
    web::presentFrame();
    if (const int ms = gApp.engine->takeVibration()) web::vibrate(ms);
    return drawn || gApp.check ? 0 : gApp.engine->secondsUntilDue();
}

}  // namespace

// Called by the page at the player's first gesture: sound may start now.
extern "C" EMSCRIPTEN_KEEPALIVE void snakeOpenAudio() {
    if (gApp.audio && !gApp.audio->opened()) gApp.audio->open(platform::openal::createOpenAlBackend(logLine));
}

// A screen reader pressed the DOM button of a canvas button ("close": the advertisement's).
extern "C" EMSCRIPTEN_KEEPALIVE void snakePressButton(const char* id) {
    if (!gApp.input || !gApp.engine) return;
    if (std::string(id) == "close") {
        if (const auto c = gApp.engine->overlay().closeControl()) gApp.input->tapAt({c->x + c->w / 2, c->y + c->h / 2});
        return;
    }
    gApp.input->pressNamed(id);
}

// A screen reader moved to the DOM button of a canvas button: the game's focus follows.
extern "C" EMSCRIPTEN_KEEPALIVE void snakeFocusButton(const char* id) {
    if (gApp.input) gApp.input->focusNamed(id);
}

// The map in play, as "ALIVE LENGTH STEPS" (1 or 0, the snake's cells, the steps taken), or ""
// off the maps: what `make bench-web` reads to steer a long snake and to check that the snake it
// measures lives. The trace says far more, but the players' build has none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* snakePlayState() {
    static char out[48];
    const auto* map = gApp.engine ? gApp.engine->findObjectOfType<game::MapController>() : nullptr;
    if (!map) return "";
    std::snprintf(out, sizeof out, "%d %zu %ld", map->isAlive() && !map->gameIsOver() ? 1 : 0, map->snakeCells().size(),
                  map->stepsTaken());
    return out;
}

// The latest frame's trace as JSON text, or "" when the page was opened without ?trace=1.
extern "C" EMSCRIPTEN_KEEPALIVE const char* snakeTraceJson() { return gApp.trace.c_str(); }

#if SNAKE_TRACE
// For the tests: a replay code played again headless on an engine of its own, with the hash of
// every step, as JSON text. The players' build leaves it out with the trace.
extern "C" EMSCRIPTEN_KEEPALIVE const char* snakeVerifyReplay(const char* code) {
    static std::string out;
    out = app::verifiedDetailJson(app::verifyCode(code, true));
    return out.c_str();
}
#endif

int main() {
    app::RunChoices run;
    run.scenes = "/scenes";
    // The canvas takes the phone's shape (inside its safe area), so a tall phone has no bands.
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) == EMSCRIPTEN_RESULT_SUCCESS)
        run.canvas = engine::canvasForScreen(static_cast<int>(cssW), static_cast<int>(cssH));
    // Debug lines go to the trace; to the console only when the page asks with ?log=1.
    run.verbose = gLogToConsole = flag("log");
    // A shared run: the page opened with #r=CODE starts in its replay, in the edition it was
    // played in, and offers its map. A link that cannot be played (damaged, or recorded on
    // another board, which is known only by playing it) says why, and the main menu opens.
    std::optional<game::replay::Playback> shared;
    bool refusedLink = false;
    if (auto fragment = web::takeReplayFragment()) {
        auto decoded = game::replay::decode(*fragment);
        std::string refusal = decoded.replay ? app::verifyReplay(*decoded.replay).error : decoded.error;
        if (refusal.empty())
            shared = game::replay::Playback{std::move(*decoded.replay), false, true};
        else
            web::notice("This replay link cannot be played: " + refusal);
        refusedLink = !shared;
    }
    run.adFree = web::queryParam("adfree") ? flag("adfree") : bool(SNAKE_AD_FREE_DEFAULT);
    if (shared) run.adFree = shared->replay.adFree;
    if (auto seed = web::queryParam("seed")) {
        try {
            run.seed = std::stoull(*seed);
        } catch (const std::exception&) {
            logLine("seed: '" + *seed + "' is not a number; a random seed is used");
        }
    }
    app::GameSetup setup = app::setupFor(run);
    setup.store = std::make_unique<web::LocalStorageStore>(logLine, game::acceptStoredValue,
                                                           game::online::storedTextRule(game::replay::storedTextRule()),
                                                           game::storedMergeRule());
    // Opening OpenAL makes the browser's audio context, a long pause at start-up for sound no
    // browser plays before the first gesture anyway; the page opens it at that gesture.
    auto audio = std::make_unique<engine::DeferredAudioBackend>();
    gApp.audio = audio.get();
    setup.audio = std::move(audio);
    gApp.engine = app::makeEngine(std::move(setup));
    // The leaderboard is the page's own origin; nothing is sent unless ONLINE SCORES is on.
    game::gameState(*gApp.engine).online.client = web::makeFetchClient();
    for (const auto& line : gApp.earlyLog) gApp.engine->log(line);
    gApp.earlyLog.clear();

    if (flag("trace")) {
#if SNAKE_TRACE
        gApp.engine->onTrace = [](const nlohmann::json& f) { gApp.trace = f.dump(); };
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

    auto& replays = game::gameState(*gApp.engine).replay;
    replays.onShare = [](const std::string& line, const std::string& code) {
        game::replay::Shared shown;
        const auto answer = web::share(line, code);
        if (answer.sheet) return shown;  // the share sheet took it, and says what it did itself
        // Nothing is said copied before the clipboard says so; without one, the link is shown.
        shown.note = answer.copying ? kCopying : kCopyFailed;
        gShare.linkWanted = !answer.copying;
        shown.qrSize = answer.qrSize;
        shown.qrModules = answer.qrModules;
        shown.qrTooLong = answer.qrTooLong;
        return shown;
    };
    std::string first = refusedLink ? "NewMainMenu" : web::queryParam("scene").value_or("NewMainMenu");
    if (shared) {
        first = game::replay::sceneOfMap(shared->replay.map);
        replays.pending = std::move(shared);
    }
    try {
        gApp.engine->loadFirstScene(first);
    } catch (const engine::SceneError& err) {
        std::fprintf(stderr, "snake: %s\n", err.what());
        web::showFatal(err.what());
        return 1;
    }

    const engine::Vec2i canvas = gApp.engine->screenSize();
    gApp.drawer = std::make_unique<web::CanvasDrawer>(canvas);
    if (drawCheck) gApp.check = std::make_unique<web::CanvasDrawer>(canvas, true);
    gApp.input = std::make_unique<web::WebInput>(canvas);
    // Hidden pages get no frames, so the pause is played out at once, with no time passing.
    gApp.input->onLeave = [] { pageFrame(0); };
    gApp.input->onReturn = [] { web::restartFrameClock(); };
    gApp.input->install();
    web::installAudioUnlock();
    web::runMainLoop(pageFrame, app::kLongestFrameStep);
    return 0;
}
