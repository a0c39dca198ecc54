// SdlWindow: a letterboxed, resizable portrait window and its input.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <SDL.h>

#if defined(__linux__) && !defined(__ANDROID__)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>
extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it undeclared
#define SNAKE_PROBE_IN_CHILD 1
#endif

#include "engine/engine.h"
#include "platform/sdl/sdl_platform.h"

namespace platform::sdl {

namespace {

const char* const kNoDisplayAdvice =
    "run under a display (for example xvfb-run -a), or use --headless or --screenshot instead";

// SDL falls back to its invisible "offscreen" or "dummy" video drivers when no real display
// answers. A window there would open without error yet never be seen, so unless the user
// chose such a driver on purpose it counts as having no display.
bool isInvisibleDriver(const char* driver) {
    if (!driver) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* wanted = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return !(wanted && SDL_strcasecmp(wanted, driver) == 0);
}

// A portrait window of the canvas' proportions, 720 points tall at most and never taller than
// nine tenths of the usable desktop, so it fits small laptop screens as well.
void initialWindowSize(engine::Vec2i canvas, int& w, int& h) {
    int height = 720;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) height = std::min(height, usable.h * 9 / 10);
    height = std::max(height, 240);
    double ratio = canvas.y > 0 ? static_cast<double>(canvas.x) / canvas.y : 9.0 / 16.0;
    w = std::max(1, static_cast<int>(std::lround(height * ratio)));
    h = height;
}

int fingerPointerId(SDL_FingerID finger) {
    // Pointer 0 is the mouse, so fingers count from 1. Some platforms hand out large finger
    // numbers; masking keeps the id positive and nonzero while small ids stay fingerId + 1.
    return static_cast<int>(static_cast<std::uint64_t>(finger) & 0x3fffffffu) + 1;
}

void pushKey(engine::FrameInput& in, const SDL_KeyboardEvent& key) {
    if (key.repeat) return;
    const SDL_Scancode code = key.keysym.scancode;
    const auto* found = engine::findKey(
        [code](const engine::KeyName& k) {
            return code == SDL_GetScancodeFromName(k.sdl) ||
                   (k.sdlOther && code == SDL_GetScancodeFromName(k.sdlOther));
        },
        (key.keysym.mod & KMOD_SHIFT) != 0);
    if (found) {
        in.press(found->key);
        return;
    }
    // Some Android devices report the back button only through its key code.
    if (key.keysym.sym == SDLK_AC_BACK) in.press(engine::Key::Back);
}

// The buttons the game reads, in SDL's names for a controller laid out like a console's.
std::optional<engine::PadButton> padButton(std::uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return engine::PadButton::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return engine::PadButton::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return engine::PadButton::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return engine::PadButton::Right;
        case SDL_CONTROLLER_BUTTON_A:
            return engine::PadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return engine::PadButton::B;
        case SDL_CONTROLLER_BUTTON_START:
            return engine::PadButton::Start;
        default:
            return std::nullopt;
    }
}

// Mesa's software rasterisers: an accelerated renderer on one of them costs more CPU and memory
// than drawing straight into the window's surface.
bool isSoftwareRasteriser(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(name, soft)) return true;
    return false;
}

// SNAKE_RENDERER=software or accelerated overrides the choice; otherwise the window surface is
// used where the accelerated renderer turns out to be a software rasteriser.
const char* rendererChoice() {
    const char* v = SDL_getenv("SNAKE_RENDERER");
    return v ? v : "";
}

// What the accelerated renderer turned out to be.
enum class Probed { Unknown, Hardware, Software, None };

#ifdef SNAKE_PROBE_IN_CHILD
// Asking the accelerated renderer what it is loads the GL driver, and a driver once loaded stays
// mapped (Mesa's software one with LLVM is some 70 MiB) even when the game then draws on its
// window surface. So the game asks in a child process: itself again, started with this variable
// set, which answers in its exit status before the program's own main runs.
constexpr const char* kProbeVariable = "SNAKE_RENDERER_PROBE";
constexpr int kAnswerHardware = 64, kAnswerSoftware = 65, kAnswerNone = 66;

int probeHere() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return kAnswerNone;
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    return !renderer ? kAnswerNone : isSoftwareRasteriser(renderer) ? kAnswerSoftware : kAnswerHardware;
}

struct ProbeChild {
    ProbeChild() {
        // Nothing is torn down: the process ends here, and its exit status is the answer.
        if (std::getenv(kProbeVariable)) _exit(probeHere());
    }
};
const ProbeChild probeChild;

// The probe's child, started early so that it runs while the window opens.
class RendererProbe {
public:
    RendererProbe() {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string(kProbeVariable) + "=1");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char name[] = "snake-renderer-probe";
        char* argv[] = {name, nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // The driver's own messages are not the game's.
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, "/proc/self/exe", &quiet, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&quiet);
    }
    RendererProbe(const RendererProbe&) = delete;
    RendererProbe& operator=(const RendererProbe&) = delete;
    ~RendererProbe() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

    // The child's answer; Unknown when it crashed or took longer than a driver ever should.
    Probed answer() {
        const Uint64 until = SDL_GetTicks64() + 10000;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0 || SDL_GetTicks64() > until) return Probed::Unknown;
            SDL_Delay(2);
        }
        pid_ = -1;
        if (!WIFEXITED(status)) return Probed::Unknown;
        switch (WEXITSTATUS(status)) {
            case kAnswerHardware:
                return Probed::Hardware;
            case kAnswerSoftware:
                return Probed::Software;
            case kAnswerNone:
                return Probed::None;
            default:
                return Probed::Unknown;
        }
    }

private:
    pid_t pid_ = -1;
};
#endif

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const WindowOptions& options, std::string& error) {
    // Touch must reach the game once: as finger events, never again as emulated mouse
    // clicks, and mouse clicks must not come back as emulated touches.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // On Android the back button should arrive as a key for the game to handle rather than
    // closing the activity.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait PortraitUpsideDown");

    const std::string choice = rendererChoice();
#ifdef SNAKE_PROBE_IN_CHILD
    std::optional<RendererProbe> probe;
    if (choice != "software" && choice != "accelerated") probe.emplace();
#endif

    // Game controllers are welcome but not needed: without them the game plays on.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) SDL_Log("No game controllers: %s", SDL_GetError());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("No display is available (") + SDL_GetError() + "); " + kNoDisplayAdvice;
        return nullptr;
    }
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    // From here the destructor undoes whatever was set up, so every failure can just return.
    w->canvas_ = options.canvas;
    if (SDL_GetNumVideoDisplays() < 1 || isInvisibleDriver(SDL_GetCurrentVideoDriver())) {
        const char* driver = SDL_GetCurrentVideoDriver();
        error = std::string("No display is available (SDL video driver '") + (driver ? driver : "none") + "'); " +
                kNoDisplayAdvice;
        return nullptr;
    }

    int ww = 0;
    int wh = 0;
    initialWindowSize(options.canvas, ww, wh);
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->window_) {
        error = std::string("No display is available (cannot create a window: ") + SDL_GetError() + "); " +
                kNoDisplayAdvice;
        return nullptr;
    }
    // SDL starts with text input on, which would wake an input method's window in play: it runs
    // only while the game has a text field open.
    SDL_StopTextInput();
    Probed probed = Probed::Unknown;
#ifdef SNAKE_PROBE_IN_CHILD
    if (probe && probe->started()) {
        probed = probe->answer();
        // A child that crashed or hung in the driver would do the same here: the surface is safe.
        if (probed == Probed::Unknown) {
            SDL_Log("The renderer probe gave no answer");
            probed = Probed::Software;
        }
    }
#endif
    if (choice != "software" && probed != Probed::Software && probed != Probed::None) {
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (w->renderer_ && choice != "accelerated" && isSoftwareRasteriser(w->renderer_)) {
            // Nothing was drawn yet, so the rasteriser has compiled no shaders.
            SDL_DestroyRenderer(w->renderer_);
            w->renderer_ = nullptr;
        }
    }
    if (!w->renderer_) {
        // The window's own surface, in memory the display reads: it keeps its pixels from frame
        // to frame, so only what changed is drawn and pushed.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
        w->onSurface_ = w->renderer_ != nullptr;
        if (choice != "software") SDL_Log("Drawing in software, into the window's surface");
    }
    if (!w->renderer_) {
        error = std::string("Cannot create a renderer: ") + SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(w->renderer_, &info) == 0) w->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (SDL_RenderSetLogicalSize(w->renderer_, options.canvas.x, options.canvas.y) != 0) {
        error = std::string("Cannot set the canvas size: ") + SDL_GetError();
        return nullptr;
    }
    w->drawer_ = std::make_unique<SdlDrawer>(w->renderer_,
                                             options.fontRegular.empty() ? kDefaultFontRegular : options.fontRegular,
                                             options.fontBold.empty() ? kDefaultFontBold : options.fontBold);
    if (w->onSurface_) w->drawer_->keepOnTarget();

    w->counterPeriod_ = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    w->startCounter_ = SDL_GetPerformanceCounter();
    return w;
}

SdlWindow::~SdlWindow() {
    // Textures and fonts belong to the renderer, so the drawer goes first.
    drawer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlWindow::poll(engine::FrameInput& in) {
    using engine::Lifecycle;
    using engine::PointerEvent;
    bool running = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING:
                running = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.lifecycle.push_back(Lifecycle::FocusLost);
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) in.lifecycle.push_back(Lifecycle::FocusGained);
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED)
                    redraw_ = true;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) followWindowShape(in);
                break;
            // Mobile systems send "will" and then "did" enter background; the game hears of it
            // once, and of the return only if it had heard of the leaving.
            case SDL_APP_WILLENTERBACKGROUND:
            case SDL_APP_DIDENTERBACKGROUND:
                if (!background_) in.lifecycle.push_back(Lifecycle::Background);
                background_ = true;
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                if (background_) in.lifecycle.push_back(Lifecycle::Foreground);
                background_ = false;
                break;
            case SDL_KEYDOWN:
                if (entrySerial_ != 0 && e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) {
                    // The last character, however many bytes it has in UTF-8.
                    while (!typed_.empty() && (static_cast<unsigned char>(typed_.back()) & 0xc0) == 0x80)
                        typed_.pop_back();
                    if (!typed_.empty()) typed_.pop_back();
                    in.typed = typed_;
                    break;
                }
                pushKey(in, e.key);
                break;
            case SDL_TEXTINPUT:
                if (entrySerial_ == 0) break;
                typed_ += e.text.text;
                in.typed = typed_;
                break;
            // A controller plugged in (or there at the start) is opened at once, so it works in
            // the middle of a game.
            case SDL_CONTROLLERDEVICEADDED:
                if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
                    pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))].controller = c;
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
                    SDL_GameControllerClose(it->second.controller);
                    pads_.erase(it);
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                if (const auto b = padButton(e.cbutton.button)) in.pad.push_back(*b);
                break;
            case SDL_CONTROLLERAXISMOTION:
                if (auto it = pads_.find(e.caxis.which);
                    it != pads_.end() &&
                    (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)) {
                    Pad& pad = it->second;
                    (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? pad.x : pad.y) =
                        static_cast<float>(e.caxis.value) / 32767.0f;
                    engine::PadButton way;
                    if (pad.stick.feed(pad.x, pad.y, way)) in.pad.push_back(way);
                }
                break;
            // With a logical size set, SDL's renderer already converts mouse positions to
            // canvas pixels, letterbox and high-DPI scale included.
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                in.pointers.push_back(
                    {e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Type::Down : PointerEvent::Type::Up, 0,
                     static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
                in.pointers.push_back(
                    {PointerEvent::Type::Move, 0, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
                break;
            // SDL2's renderer (since 2.0.7) renormalises finger positions to its logical
            // viewport before they are queued, clamping touches on the letterbox bars to the
            // edge. So 0..1 here already spans the canvas; undoing the letterbox again would
            // shift every touch.
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                PointerEvent::Type type = e.type == SDL_FINGERDOWN ? PointerEvent::Type::Down
                                          : e.type == SDL_FINGERUP ? PointerEvent::Type::Up
                                                                   : PointerEvent::Type::Move;
                in.pointers.push_back({type, fingerPointerId(e.tfinger.fingerId),
                                       e.tfinger.x * static_cast<float>(canvas_.x),
                                       e.tfinger.y * static_cast<float>(canvas_.y)});
                break;
            }
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                drawer_->dropTextures();
                redraw_ = true;
                break;
            default:
                break;
        }
    }
    return running;
}

void SdlWindow::followTextEntry(const engine::TextEntry& entry) {
    const int serial = entry.open ? entry.serial : 0;
    if (serial == entrySerial_) return;
    if (serial != 0) {
        typed_ = entry.text;
        // Where the field is, for an input method's candidate window.
        SDL_Rect at{static_cast<int>(entry.at.x), static_cast<int>(entry.at.y), static_cast<int>(entry.at.w),
                    static_cast<int>(entry.at.h)};
        SDL_SetTextInputRect(&at);
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
    entrySerial_ = serial;
}

engine::Drawer& SdlWindow::drawer() { return *drawer_; }

void SdlWindow::present() {
    if (!onSurface_) {
        SDL_RenderPresent(renderer_);
        return;
    }
    SDL_RenderFlush(renderer_);
    bool all = false;
    if (!drawer_->takeDrawnAreas(drawnAreas_, all)) return;
    if (all || SDL_UpdateWindowSurfaceRects(window_, drawnAreas_.data(), static_cast<int>(drawnAreas_.size())) != 0)
        SDL_UpdateWindowSurface(window_);
}

void SdlWindow::followWindowShape(engine::FrameInput& in) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const engine::Vec2i c = engine::canvasForScreen(w, h);
    if (c == canvas_ || SDL_RenderSetLogicalSize(renderer_, c.x, c.y) != 0) return;
    canvas_ = c;
    drawer_->dropTextures();
    in.canvas = c;
}

void SdlWindow::waitForEvent(double seconds) const {
    if (!(seconds > 0.001)) return;
    // SDL_WaitEventTimeout takes whole milliseconds; rounding up avoids waking just before
    // the wait is due and spinning through a frame that does nothing.
    const double ms = std::ceil(std::min(seconds, 10.0) * 1000.0);
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

double SdlWindow::seconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - startCounter_) * counterPeriod_;
}

double SdlWindow::refreshPeriod() const {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return 1.0 / mode.refresh_rate;
    return 1.0 / 60.0;
}

void SdlWindow::waitUntil(double when) const {
    for (;;) {
        double left = when - seconds();
        // Less than a millisecond cannot be slept reliably; returning a little early is
        // better than spinning.
        if (left < 0.001) return;
        // Bounded slices keep the count well inside SDL_Delay's range, and the clock is read
        // again after each because SDL_Delay may wake earlier or later than asked.
        double ms = std::min(std::floor(left * 1000.0), 100.0);
        SDL_Delay(static_cast<Uint32>(ms));
    }
}

}  // namespace platform::sdl
