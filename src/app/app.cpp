#include "app/app.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/assembly.h"
#include "app/verify.h"
#include "engine/atomic_file.h"
#include "engine/frame_cache.h"
#include "game/audio/clips.h"
#include "game/game_state.h"
#include "game/replay/refusal_note.h"
#include "platform/headless/script.h"
#include "platform/net/http_client.h"
#include "platform/openal/openal_backend.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"

namespace app {

namespace {

// The game's data folder, found from the executable so that a copy installed under any prefix
// runs: DATADIR/snake once installed, or the executable's own folder in the build tree.
std::filesystem::path resourceDir() {
    const auto exe = platform::sdl::executableDir();
    const auto installed = (exe / SNAKE_DATA_FROM_BIN).lexically_normal();
    std::error_code ec;
    if (std::filesystem::is_directory(installed / "scenes", ec)) return installed;
    return exe;
}

std::filesystem::path fontsDir() { return resourceDir() / "fonts"; }

engine::Vec2i canvasOf(const Options& o) {
    return o.screenW > 0 ? engine::canvasForScreen(o.screenW, o.screenH) : engine::kDesignCanvas;
}

// The trace file, or standard output for "-". A write that fails (a full disk, a closed
// pipe) is remembered with its reason, so that the run can stop and say so.
class TraceOutput {
public:
    ~TraceOutput() { close(); }

    bool open(const std::string& path) {
        if (path == "-") {
            f_ = stdout;
            return true;
        }
        f_ = std::fopen(path.c_str(), "w");
        own_ = f_ != nullptr;
        return f_ != nullptr;
    }

    void write(const nlohmann::json& frame) {
        if (failed()) return;
        std::string line = frame.dump();
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), f_) != line.size()) fail();
    }

    // Flushes and closes; false, with the reason kept, when any write failed.
    bool finish() {
        if (!failed() && std::fflush(f_) != 0) fail();
        if (own_ && std::fclose(f_) != 0 && !failed()) fail();
        own_ = false;
        f_ = nullptr;
        return !failed();
    }

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    void fail() { error_ = errno ? std::strerror(errno) : "unknown error"; }
    void close() {
        if (own_) std::fclose(f_);
        own_ = false;
    }
    std::FILE* f_ = nullptr;
    bool own_ = false;
    std::string error_;
};

std::filesystem::path scenesBase(const Options& o) {
    return o.scenesDir.empty() ? resourceDir() / "scenes" : std::filesystem::path(o.scenesDir);
}

// A replay given on the command line: a file holding the code (its first line), or the code
// itself. A file is read no further than any code could reach.
std::string codeArgument(const std::string& arg) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arg, ec)) return arg;
    std::ifstream in(arg, std::ios::binary);
    std::string text(game::replay::kMaxCodeChars * 4 + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() <= game::replay::kMaxCodeChars * 4)
        if (const auto nl = text.find('\n');
            nl != std::string::npos && text.find_first_not_of(" \r\n\t", nl) == std::string::npos)
            text.resize(nl);
    return text;
}

// The replay played by the rules on the shipped configuration of its map, or on the one the
// scenes of --scenes give (read once): what this run's game would make of it.
Verified verifyOnScenesOf(const game::replay::Replay& r, const Options& o) { return verifyReplayOn(r, o.scenesDir); }

int runVerify(const Options& o) {
    const std::string code = codeArgument(o.verify);
    const auto decoded = game::replay::decode(code);
    if (!decoded.replay) {
        std::cerr << "snake: --verify: " << decoded.error << '\n';
        return 1;
    }
    const auto v = verifyOnScenesOf(*decoded.replay, o);
    if (!v.error.empty()) {
        std::cerr << "snake: --verify: " << v.error << '\n';
        return 1;
    }
    std::cout << verifiedJson(v) << '\n';
    // The outcome printed is what the replay reaches; a code that claims more is no proof.
    if (decoded.replay->over && decoded.replay->score != v.score) {
        std::cerr << "snake: --verify: the code claims a score of " << decoded.replay->score
                  << ", but its replay reaches " << v.score << '\n';
        return 1;
    }
    return 0;
}

// A --replay code that cannot be played (damaged, or of another board or map) is said why, on
// standard error and on the main menu that opens instead of a game on the map it names.
void sayRefused(engine::Engine& e, const std::string& why) {
    std::cerr << "snake: --replay: " << why << '\n';
    game::replay::showRefusal(e, why);
}

// Saves a shared run, its line and link, as a file of its own in the data folder's replays/:
// written whole or not at all, under a name nobody can guess or plant beforehand, and only
// into a real folder there (never through a link). Empty when saved, otherwise why not.
std::string saveReplay(const std::filesystem::path& dataDir, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    const auto replays = engine::Folder::child(engine::Folder::open(dataDir), "replays");
    if (!replays) return "replays/: " + replays.error();
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto name = "snake-" + std::to_string(stamp) + "-" + engine::unguessableName() + ".txt";
    return engine::writeAtomically(replays, name, ".snake-replay.tmp", text);
}

// SHARE natively: the link to the clipboard (when there is a window) and the replay, with its
// line, into the data folder's replays/ (when there is one). The note says what really happened.
std::function<game::replay::Shared(const std::string&, const std::string&)> sharing(std::filesystem::path dataDir) {
    return [dataDir](const std::string& line, const std::string& code) {
        game::replay::Shared shown;
        const std::string link = std::string(SNAKE_SHARE_URL) + "#r=" + code;
        std::vector<std::string> said;
        if (platform::sdl::hasClipboard())
            said.push_back(platform::sdl::copyToClipboard(link) ? "LINK COPIED" : "COPY FAILED");
        if (!dataDir.empty()) {
            const auto why = saveReplay(dataDir, line + '\n' + link + '\n');
            if (!why.empty()) std::cerr << "snake: the shared run could not be saved: " << why << '\n';
            said.push_back(why.empty() ? "SAVED IN REPLAYS" : "NOT SAVED");
        }
        for (const auto& s : said) shown.note += (shown.note.empty() ? "" : ", ") + s;
        return shown;
    };
}

// 2027-01-01 00:00 UTC.
constexpr std::int64_t kSimulatedEpoch = 1798761600;

// The leaderboard's client: --server's address, else the stored one, else the web app's. A
// simulated run gets one only when --server names a server, so that no test reaches a network
// by accident. False when --server's address is of no use.
bool installOnline(engine::Engine& e, const Options& o, bool simulated) {
    std::string url = o.server;
    if (url.empty() && simulated) return true;
    if (url.empty()) url = e.store().getText(game::online::kServerKey).value_or(SNAKE_SERVER_URL);
    std::string error;
    auto client = platform::net::makeHttpClient(url, error);
    if (!client) {
        std::cerr << "snake: " << (o.server.empty() ? "stored server address: " : "--server: ") << error << '\n';
        return o.server.empty();
    }
    game::gameState(e).online.client = std::move(client);
    return true;
}

// Headless and online: answers are waited for in real time, until `done` or a request fails (its
// retry would come after the run), at most `seconds`.
template <typename Done>
bool awaitOnline(engine::Engine& e, Done done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        game::online::pump(e);
        if (done()) return true;
        if (game::online::idle(e) || std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Headless, with --server and ONLINE SCORES on: the first game waits for a ticket, as a window's
// would have one kept, and before the program ends the runs are sent and the tickets kept again.
struct HeadlessOnline {
    engine::Engine& e;
    bool on = false;
    explicit HeadlessOnline(engine::Engine& engine) : e(engine), on(game::online::enabled(engine)) {
        if (!on) return;
        game::gameState(e).online.onOutcome = [](const game::online::Outcome& out) {
            if (out.status == "ranked")
                std::cout << "online: ranked " << game::online::rankText(out.rank, out.of) << " on " << out.board
                          << ", score " << out.score << '\n';
            else
                std::cout << "online: refused: " << out.reason << '\n';
            std::cout << std::flush;
        };
        if (!awaitOnline(
                e, [this] { return !game::online::keptTickets(e.store()).empty(); }, 20))
            std::cerr << "snake: online: no ticket, the game is not ranked: " << game::gameState(e).online.lastError
                      << '\n';
    }
    void finish() {
        if (!on) return;
        const auto& s = e.store();
        const bool sent = awaitOnline(
            e,
            [&] {
                return !game::gameState(e).online.inFlight && game::online::waitingRuns(s) == 0 &&
                       game::online::awaitedRanks(s) == 0 && !game::online::nameWaiting(s) &&
                       game::online::keptTickets(s).size() >= game::online::kTicketsKept;
            },
            60);
        if (!sent)
            std::cerr << "snake: online: " << game::online::waitingRuns(s) + game::online::awaitedRanks(s)
                      << " run(s) kept to send later: " << game::gameState(e).online.lastError << '\n';
    }
};

// The run the command line chooses.
RunChoices choicesFor(const Options& o) {
    RunChoices run;
    run.scenes = scenesBase(o);
    run.adFree = o.adFree;
    run.adsFail = o.ads == "fail";
    // A simulated run replays: without a seed it takes 1, not the clock.
    const bool simulated = o.headless || !o.screenshot.empty();
    if (o.seedGiven)
        run.seed = o.seed;
    else if (simulated)
        run.seed = 1;
    run.verbose = o.verbose;
    run.canvas = canvasOf(o);
    if (!o.scene.empty()) run.firstScene = o.scene;
    if (!o.replay.empty()) run.replayCode = codeArgument(o.replay);
    if (!o.scenesDir.empty()) run.replayScenes = scenesBase(o);
    return run;
}

// The settings file in the data folder (the user's for a window, memory for simulated runs
// unless --data-dir), the audio, and SHARE into the data folder given (a window's: the user's).
PlatformParts partsFor(const Options& o, std::unique_ptr<engine::AudioBackend> audio,
                       const std::filesystem::path& shareDir) {
    PlatformParts parts;
    const bool simulated = o.headless || !o.screenshot.empty();
    std::filesystem::path dataDir = o.dataDir;
    if (dataDir.empty() && !simulated) dataDir = platform::sdl::preferencePath();
    if (!dataDir.empty())
        parts.store = [dataDir](StoreRules rules) {
            return std::make_unique<engine::JsonFileStore>(
                dataDir / "settings.json", [](const std::string& line) { std::cerr << line << '\n'; },
                std::move(rules.accept), std::move(rules.text), std::move(rules.merge));
        };
    parts.audio = std::move(audio);
    parts.share = sharing(shareDir);
    return parts;
}

int runSimulated(const Options& o) {
    // A reader that goes away (`--trace - | head`) is a failed write, reported like a full
    // disk, rather than a signal that ends the run without a word.
    std::signal(SIGPIPE, SIG_IGN);
    const auto script = o.input.empty() ? platform::headless::Script{} : platform::headless::loadScript(o.input);
    auto started = startRun(choicesFor(o), partsFor(o, nullptr, o.dataDir));
    auto& e = started.engine;
    TraceOutput trace;
    if (!o.trace.empty()) {
#if !SNAKE_TRACE
        std::cerr << "snake: --trace: this build has no trace (build it with SNAKE_TRACE on)\n";
        return 2;
#endif
        errno = 0;
        if (!trace.open(o.trace)) {
            std::cerr << "snake: --trace: cannot write " << o.trace << ": " << std::strerror(errno) << '\n';
            return 1;
        }
        e->onTrace = [&trace](const nlohmann::json& f) { trace.write(f); };
    }
    std::ofstream replayOut;
    if (!o.replayOut.empty()) {
        replayOut.open(o.replayOut);
        if (!replayOut) {
            std::cerr << "snake: --replay-out: cannot write " << o.replayOut << '\n';
            return 2;
        }
        game::gameState(*e).replay.onGameRecorded = [&replayOut](const std::string& code) {
            replayOut << code << '\n' << std::flush;
        };
    }
    if (!installOnline(*e, o, true)) return 2;
    // Offline, a simulated run's calendar is a fixed one that its own clock moves, as its seed is
    // fixed: the same run shows the same day (the daily, its countdown) whenever it is run.
    if (o.server.empty())
        game::gameState(*e).online.epochNow = [clock = &e->clock] {
            return kSimulatedEpoch + static_cast<std::int64_t>(clock->realTime);
        };
    HeadlessOnline online(*e);
    openFirstScene(*e, std::move(started.opening), sayRefused);
    // A trace that can no longer be written ends the run: the rest could not be replayed.
    platform::headless::runSimulatedClock(script, o.frames, o.dt, [&](double dt, const engine::FrameInput& input) {
        runFrame(*e, dt, input, nullptr);
        return !trace.failed();
    });
    online.finish();
    e->store().flush();
    if (!o.trace.empty() && !trace.finish()) {
        std::cerr << "snake: --trace: write failed: " << o.trace << ": " << trace.error() << '\n';
        return 1;
    }
    if (!o.screenshot.empty()) {
        const auto fonts = fontsDir();
        std::string error;
        const bool ok = platform::sdl::renderToPng([&](engine::Drawer& d) { e->draw(d); }, e->screenSize(),
                                                   o.screenshot, (fonts / "DejaVuSans.ttf").string(),
                                                   (fonts / "DejaVuSans-Bold.ttf").string(), error);
        if (!ok) {
            std::cerr << "snake: --screenshot: " << error << '\n';
            return 1;
        }
    }
    return 0;
}

int runWindow(const Options& o) {
    const auto fonts = fontsDir();
    platform::sdl::WindowOptions wo;
    wo.canvas = canvasOf(o);
    wo.fontRegular = (fonts / "DejaVuSans.ttf").string();
    wo.fontBold = (fonts / "DejaVuSans-Bold.ttf").string();
    std::string error;
#ifdef __linux__
    // Without any display to talk to, say so before SDL's probing prints lines of its own.
    auto unset = [](const char* name) { return !std::getenv(name) || !*std::getenv(name); };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER")) {
        std::cerr << "snake: no display is available; run under a display (for example xvfb-run -a), "
                     "or use --headless or --screenshot instead\n";
        return 1;
    }
#endif
    auto window = platform::sdl::SdlWindow::open(wo, error);
    if (!window) {
        std::cerr << "snake: " << error << '\n';
        return 1;
    }
    auto audio = platform::openal::createOpenAlBackend([](const std::string& line) { std::cerr << line << '\n'; },
                                                       game::audio::clipRate());
    auto started = startRun(choicesFor(o), partsFor(o, std::move(audio),
                                                    o.dataDir.empty() ? platform::sdl::preferencePath()
                                                                      : std::filesystem::path(o.dataDir)));
    auto& e = started.engine;
    if (!installOnline(*e, o, false)) return 2;
    openFirstScene(*e, std::move(started.opening), sayRefused);
    engine::FrameCache cache;
    double last = window->seconds();
    double slept = 0;
    long frames = 0;
    for (;;) {
        engine::FrameInput input;
        if (!window->poll(input)) break;
        const double now = window->seconds();
        // A long stall (a dragged window, a sleeping laptop) must not make the snake leap; a
        // sleep the loop chose itself is real time that passed, and counts in full.
        const double dt = std::min(now - last, std::max(kLongestFrameStep, slept + 0.05));
        last = now;
        slept = 0;
        if (window->takeRedraw()) cache.invalidate();
        const bool drawn = runFrame(*e, dt, input, &window->drawer(), &cache);
        window->followTextEntry(e->textEntry());
        if (drawn) {
            window->present();
            window->waitUntil(now + window->refreshPeriod());
        } else {
            // Nothing new to show: sleep until an event comes or something falls due.
            // An answer from the leaderboard is looked for soon, rather than at the next event.
            const double wait =
                game::gameState(*e).online.inFlight ? std::min(0.1, e->secondsUntilDue()) : e->secondsUntilDue();
            window->waitForEvent(wait);
            slept = std::min(wait, 10.0);
        }
        if (o.frames > 0 && ++frames >= o.frames) break;
    }
    e->store().flush();
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& args) {
    Options o;
    try {
        o = parseOptions(args, SNAKE_AD_FREE_DEFAULT);
    } catch (const UsageError& err) {
        std::cerr << "snake: " << err.what() << "\n" << usage();
        return 2;
    }
    if (o.help) {
        std::cout << usage();
        return 0;
    }
    if (o.version) {
        std::cout << "snake " << SNAKE_VERSION << (o.adFree ? " (ad-free edition)" : "") << '\n';
        return 0;
    }
    // A file-size limit reached is a failed write, said as such, rather than a signal that ends
    // the game without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        if (!o.verify.empty()) return runVerify(o);
        return (o.headless || !o.screenshot.empty()) ? runSimulated(o) : runWindow(o);
    } catch (const platform::headless::ScriptError& err) {
        std::cerr << "snake: " << err.what() << '\n';
        return 2;
    } catch (const engine::SceneError& err) {
        std::cerr << "snake: " << err.what() << '\n';
        return 1;
    }
}

}  // namespace app
