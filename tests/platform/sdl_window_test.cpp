// Feeds synthetic SDL events to a real window and checks what poll() hands the engine.
// Needs a display (run under xvfb-run); without one the window tests are skipped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/sdl_platform.h"

namespace {

using engine::FrameInput;
using engine::Key;
using engine::Lifecycle;
using engine::PointerEvent;
using platform::sdl::SdlWindow;

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        window_ = SdlWindow::open({}, error);
        if (!window_) GTEST_SKIP() << error;
        // Whatever the window system sent on opening is not part of these tests.
        FrameInput discard;
        window_->poll(discard);
    }

    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void key(SDL_Scancode code, bool repeat, Uint32 type = SDL_KEYDOWN, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window_->sdlWindow());
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.repeat = repeat ? 1 : 0;
        push(e);
    }
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = SDL_GetWindowID(window_->sdlWindow());
        push(e);
    }
    void mouseButton(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window_->sdlWindow());
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void mouseMotion(int x, int y, Uint32 state) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window_->sdlWindow());
        e.motion.state = state;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }

    // Makes the window twice as wide as the canvas' proportions want, so the canvas is shown
    // in its middle half between two bars. Returns false if the window system refused.
    bool letterbox(int width, int height) {
        SDL_SetWindowSize(window_->sdlWindow(), width, height);
        for (int i = 0; i < 200; ++i) {
            SDL_PumpEvents();
            int w = 0, h = 0;
            SDL_GetWindowSize(window_->sdlWindow(), &w, &h);
            int ow = 0, oh = 0;
            SDL_GetRendererOutputSize(SDL_GetRenderer(window_->sdlWindow()), &ow, &oh);
            if (w == width && h == height && ow == width && oh == height) {
                FrameInput discard;
                window_->poll(discard);
                return true;
            }
            SDL_Delay(5);
        }
        return false;
    }

    std::unique_ptr<SdlWindow> window_;
};

TEST_F(SdlWindowTest, AnOpenTextFieldHearsTypedTextAndBackspaceAndNothingOnceClosed) {
    auto typeText = [&](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window_->sdlWindow());
        SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
        push(e);
    };
    engine::TextEntry entry;
    entry.open = true;
    entry.serial = 1;
    entry.text = "AB";
    window_->followTextEntry(entry);
    EXPECT_TRUE(SDL_IsTextInputActive());
    // Typed after the field's own text; Backspace takes one character, two bytes of UTF-8 here.
    typeText("C\xc3\xa9");
    key(SDL_SCANCODE_BACKSPACE, false);
    typeText(" D");
    key(SDL_SCANCODE_RETURN, false);
    FrameInput in;
    ASSERT_TRUE(window_->poll(in));
    ASSERT_TRUE(in.typed);
    EXPECT_EQ(*in.typed, "ABC D");
    EXPECT_TRUE(in.down(Key::Enter)) << "Enter still reaches the game, which keeps the text";
    // A new field starts from its own text, not from what the last one was left with.
    entry.serial = 2;
    entry.text = "X";
    window_->followTextEntry(entry);
    typeText("Y");
    FrameInput again;
    ASSERT_TRUE(window_->poll(again));
    ASSERT_TRUE(again.typed);
    EXPECT_EQ(*again.typed, "XY");
    // Closed: text input stops, and typing reaches nothing.
    entry.open = false;
    window_->followTextEntry(entry);
    EXPECT_FALSE(SDL_IsTextInputActive());
    typeText("Z");
    key(SDL_SCANCODE_BACKSPACE, false);
    FrameInput closed;
    ASSERT_TRUE(window_->poll(closed));
    EXPECT_FALSE(closed.typed);
}

TEST_F(SdlWindowTest, KeysCountOnPressNotOnRepeatOrRelease) {
    key(SDL_SCANCODE_UP, false);
    key(SDL_SCANCODE_LEFT, true);
    key(SDL_SCANCODE_DOWN, false, SDL_KEYUP);
    key(SDL_SCANCODE_AC_BACK, false);
    key(SDL_SCANCODE_ESCAPE, false);
    FrameInput in;
    ASSERT_TRUE(window_->poll(in));
    EXPECT_TRUE(in.down(Key::Up));
    EXPECT_FALSE(in.down(Key::Left));
    EXPECT_FALSE(in.down(Key::Down));
    EXPECT_FALSE(in.down(Key::Right));
    EXPECT_TRUE(in.down(Key::Back));
    EXPECT_TRUE(in.down(Key::Escape));
}

TEST_F(SdlWindowTest, TabShiftTabEnterAndSpaceAreKeysOfTheirOwn) {
    struct Case {
        SDL_Scancode code;
        Uint16 mod;
        Key key;
    };
    for (const Case& c :
         {Case{SDL_SCANCODE_TAB, KMOD_NONE, Key::Tab}, Case{SDL_SCANCODE_TAB, KMOD_LSHIFT, Key::BackTab},
          Case{SDL_SCANCODE_RETURN, KMOD_NONE, Key::Enter}, Case{SDL_SCANCODE_KP_ENTER, KMOD_NONE, Key::Enter},
          Case{SDL_SCANCODE_SPACE, KMOD_NONE, Key::Space},
          // Shift changes nothing for a key without a shifted row.
          Case{SDL_SCANCODE_UP, KMOD_RSHIFT, Key::Up}}) {
        SCOPED_TRACE(engine::keyName(c.key));
        key(c.code, false, SDL_KEYDOWN, c.mod);
        FrameInput in;
        ASSERT_TRUE(window_->poll(in));
        for (int k = 0; k < static_cast<int>(Key::Count); ++k)
            EXPECT_EQ(in.down(static_cast<Key>(k)), static_cast<Key>(k) == c.key)
                << engine::keyName(static_cast<Key>(k));
    }
}

// SDL's virtual game controller stands in for a real one, plugged in after the window opened.
TEST_F(SdlWindowTest, AGameControllerPluggedInWorksAtOnce) {
    // Other tests' windows may take the focus from this one; SDL would then hold back the pad.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device < 0) GTEST_SKIP() << "no virtual controller: " << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    // What a few polls bring, waiting a little for SDL to pass on the virtual device's changes.
    auto pollPad = [&](bool expectSome = true) {
        std::vector<engine::PadButton> got;
        for (int i = 0; i < 20 && (i < 3 || (expectSome && got.empty())); ++i) {
            FrameInput in;
            window_->poll(in);
            got.insert(got.end(), in.pad.begin(), in.pad.end());
            SDL_Delay(2);
        }
        return got;
    };
    // The controller arrives, and the window opens it.
    for (int i = 0; i < 50 && !SDL_JoystickFromInstanceID(id); ++i) pollPad(false);
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(joystick, nullptr) << "the window opened the controller it was told of";
    using engine::PadButton;
    struct Press {
        SDL_GameControllerButton button;
        PadButton expected;
    };
    for (const Press& p : {Press{SDL_CONTROLLER_BUTTON_A, PadButton::A}, Press{SDL_CONTROLLER_BUTTON_B, PadButton::B},
                           Press{SDL_CONTROLLER_BUTTON_START, PadButton::Start},
                           Press{SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::Left}}) {
        SDL_JoystickSetVirtualButton(joystick, p.button, 1);
        EXPECT_EQ(pollPad(), std::vector<PadButton>{p.expected}) << static_cast<int>(p.button);
        SDL_JoystickSetVirtualButton(joystick, p.button, 0);
        EXPECT_TRUE(pollPad(false).empty()) << "a release presses nothing";
    }
    // The left stick: one press past half way, none while it stays, another after it came back.
    struct Stick {
        Sint16 x, y;
        std::vector<PadButton> expected;
    };
    for (const Stick& s : {Stick{30000, 0, {PadButton::Right}}, Stick{32000, 0, {}}, Stick{0, 0, {}},
                           Stick{0, -30000, {PadButton::Up}}, Stick{0, 30000, {PadButton::Down}}}) {
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, s.x);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, s.y);
        EXPECT_EQ(pollPad(!s.expected.empty()), s.expected) << s.x << ", " << s.y;
    }
    SDL_JoystickDetachVirtual(device);
    for (int i = 0; i < 50 && SDL_JoystickFromInstanceID(id); ++i) pollPad(false);
    EXPECT_EQ(SDL_JoystickFromInstanceID(id), nullptr) << "the window let go of the controller that left";
}

TEST_F(SdlWindowTest, TouchAndMouseLandOnTheLetterboxedCanvas) {
    // A window squatter than 16:9 keeps the 720x1280 canvas, letterboxed: in an 810x1080
    // window it is drawn 607.5 wide, from x = 101.25 to 708.75, 0.84375 window pixels a pixel.
    if (!letterbox(810, 1080)) GTEST_SKIP() << "the window could not be resized";
    ASSERT_EQ(window_->canvas(), (engine::Vec2i{720, 1280}));
    finger(SDL_FINGERDOWN, 0, 0.375f, 0.5f);
    finger(SDL_FINGERMOTION, 4, 0.625f, 0.25f);
    finger(SDL_FINGERUP, 0, 0.375f, 0.5f);
    mouseButton(SDL_MOUSEBUTTONDOWN, 506, 540);
    mouseButton(SDL_MOUSEBUTTONDOWN, 506, 540, SDL_TOUCH_MOUSEID);  // a touch echoed as a click
    mouseButton(SDL_MOUSEBUTTONDOWN, 506, 540, 0, SDL_BUTTON_RIGHT);
    mouseMotion(400, 360, 0);  // hovering, no button held
    mouseMotion(405, 360, SDL_BUTTON_LMASK);
    mouseButton(SDL_MOUSEBUTTONUP, 405, 360);
    FrameInput in;
    ASSERT_TRUE(window_->poll(in));
    ASSERT_EQ(in.pointers.size(), 6u);

    const PointerEvent& down = in.pointers[0];
    EXPECT_EQ(down.type, PointerEvent::Type::Down);
    EXPECT_EQ(down.id, 1);
    EXPECT_NEAR(down.x, 240, 3);
    EXPECT_NEAR(down.y, 640, 3);
    const PointerEvent& move = in.pointers[1];
    EXPECT_EQ(move.type, PointerEvent::Type::Move);
    EXPECT_EQ(move.id, 5);
    EXPECT_NEAR(move.x, 480, 3);
    EXPECT_NEAR(move.y, 320, 3);
    EXPECT_EQ(in.pointers[2].type, PointerEvent::Type::Up);
    EXPECT_EQ(in.pointers[2].id, 1);

    const PointerEvent& click = in.pointers[3];
    EXPECT_EQ(click.type, PointerEvent::Type::Down);
    EXPECT_EQ(click.id, 0);
    EXPECT_NEAR(click.x, 480, 3);
    EXPECT_NEAR(click.y, 640, 3);
    EXPECT_EQ(in.pointers[4].type, PointerEvent::Type::Move);
    EXPECT_NEAR(in.pointers[4].x, 360, 3);
    EXPECT_EQ(in.pointers[5].type, PointerEvent::Type::Up);
    EXPECT_NEAR(in.pointers[5].y, 426.7, 3);
}

TEST_F(SdlWindowTest, AWindowTurnedWiderThanTallGetsTheLandscapeCanvas) {
    // 1000x500 is 2:1 wide: a canvas 720 tall and 1440 wide, told to the game in the frame.
    SDL_SetWindowSize(window_->sdlWindow(), 1000, 500);
    FrameInput seen;
    for (int i = 0; i < 200 && seen.canvas.x == 0; ++i) {
        SDL_PumpEvents();
        window_->poll(seen);
        SDL_Delay(5);
    }
    if (seen.canvas.x == 0) GTEST_SKIP() << "the window could not be resized";
    EXPECT_EQ(seen.canvas, (engine::Vec2i{1440, 720}));
    EXPECT_EQ(window_->canvas(), seen.canvas);
}

TEST_F(SdlWindowTest, LifecycleIsReportedOnceAndQuitEndsPolling) {
    for (Uint32 type : {SDL_APP_WILLENTERBACKGROUND, SDL_APP_DIDENTERBACKGROUND, SDL_APP_DIDENTERFOREGROUND}) {
        SDL_Event e{};
        e.type = type;
        push(e);
    }
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    focus.window.windowID = SDL_GetWindowID(window_->sdlWindow());
    push(focus);
    FrameInput in;
    ASSERT_TRUE(window_->poll(in));
    // The window system may add focus changes of its own, so only the app states are
    // compared in order.
    std::vector<Lifecycle> app;
    for (Lifecycle l : in.lifecycle)
        if (l == Lifecycle::Background || l == Lifecycle::Foreground) app.push_back(l);
    EXPECT_EQ(app, (std::vector<Lifecycle>{Lifecycle::Background, Lifecycle::Foreground}));
    EXPECT_NE(std::find(in.lifecycle.begin(), in.lifecycle.end(), Lifecycle::FocusLost), in.lifecycle.end());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    FrameInput last;
    EXPECT_FALSE(window_->poll(last));
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        unsetenv(name);
    }
    ~EnvGuard() {
        if (old_) setenv(name_, old_->c_str(), 1);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SdlWindowNoDisplay, OpenFailsWithAdviceInsteadOfAnInvisibleWindow) {
    EnvGuard display("DISPLAY");
    EnvGuard wayland("WAYLAND_DISPLAY");
    EnvGuard videoDriver("SDL_VIDEODRIVER");
    std::string error;
    auto window = SdlWindow::open({}, error);
    if (window) {
        // A machine may still reach a real display, such as a console's DRM device; only a
        // window on SDL's invisible drivers would be a fault.
        std::string driver = SDL_GetCurrentVideoDriver();
        ASSERT_NE(driver, "offscreen");
        ASSERT_NE(driver, "dummy");
        GTEST_SKIP() << "a display is reachable through " << driver;
    }
    EXPECT_NE(error.find("No display"), std::string::npos) << error;
    EXPECT_NE(error.find("--headless"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The window's surface and the accelerated renderer must show the same picture, letterbox and
// scale included: only soft edges may differ by a shade.
std::vector<Uint32> pictureDrawnWith(const char* renderer, int& w, int& h, std::string& error) {
    EnvGuard choice("SNAKE_RENDERER");
    setenv("SNAKE_RENDERER", renderer, 1);
    auto window = SdlWindow::open({}, error);
    if (!window) return {};
    FrameInput discard;
    window->poll(discard);
    engine::Drawer& d = window->drawer();
    d.clear({0.1f, 0.2f, 0.3f, 1});
    d.fillRoundRect({40, 60, 300, 180}, 24, {0.9f, 0.5f, 0.1f, 1});
    d.fillCircle({500, 700}, 90, {0.2f, 0.8f, 0.4f, 0.7f});
    d.fillRect({100, 900, 500, 40}, {1, 1, 1, 0.5f});
    d.drawText("Score 120", {360, 400}, 64, {1, 1, 1, 1}, engine::Align::Center, true);
    SDL_Renderer* r = SDL_GetRenderer(window->sdlWindow());
    SDL_RenderFlush(r);
    SDL_GetRendererOutputSize(r, &w, &h);
    std::vector<Uint32> pixels(static_cast<std::size_t>(w) * h);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) != 0) {
        error = SDL_GetError();
        return {};
    }
    window->present();
    return pixels;
}

TEST(SdlWindowPicture, SurfaceAndAcceleratedRenderersDrawTheSamePicture) {
    int sw = 0, sh = 0, aw = 0, ah = 0;
    std::string error;
    const auto surface = pictureDrawnWith("software", sw, sh, error);
    if (surface.empty()) GTEST_SKIP() << error;
    const auto accelerated = pictureDrawnWith("accelerated", aw, ah, error);
    if (accelerated.empty()) GTEST_SKIP() << error;
    ASSERT_EQ(sw, aw);
    ASSERT_EQ(sh, ah);
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < surface.size(); ++i) {
        int most = 0;
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((surface[i] >> shift) & 0xff);
            const int b = static_cast<int>((accelerated[i] >> shift) & 0xff);
            most = std::max(most, std::abs(a - b));
        }
        worst = std::max(worst, most);
        if (most > 24) ++differing;
    }
    // Soft rims and glyph edges are a thin share of the picture; a shifted or missing shape is not.
    EXPECT_LT(static_cast<double>(differing) / static_cast<double>(surface.size()), 0.005)
        << differing << " pixels differ, the worst by " << worst;
}

#if GTEST_HAS_DEATH_TEST
// The libraries of a GL driver that a process has mapped, by their names' telling parts.
std::vector<std::string> glDriverLibraries() {
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash + 1);
        for (const char* part : {"libGL", "libEGL", "_dri.so", "libLLVM", "libgallium"})
            if (file.find(part) != std::string::npos && std::find(found.begin(), found.end(), file) == found.end())
                found.push_back(file);
    }
    return found;
}

// Where the accelerated renderer is a software rasteriser, the game draws on its window surface,
// and asking what the renderer is must not leave that rasteriser's GL driver (tens of MiB) in
// the game's memory. A fresh process, since another test may have loaded the driver on purpose.
TEST(SdlWindowRenderer, TheSurfaceChosenOverASoftwareRasteriserLeavesNoGlDriverLoaded) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("SNAKE_RENDERER");
            std::string error;
            auto window = SdlWindow::open({}, error);
            if (!window) {
                std::fprintf(stderr, "no display: %s\n", error.c_str());
                std::exit(0);
            }
            SDL_RendererInfo info;
            SDL_GetRendererInfo(SDL_GetRenderer(window->sdlWindow()), &info);
            const bool surface = std::string(info.name) == "software";
            const auto gl = glDriverLibraries();
            std::string names;
            for (const auto& n : gl) names += " " + n;
            // A machine with a real GPU draws through it: then the driver is used, not left over.
            std::fprintf(stderr, "%s; GL driver libraries:%s\n", surface ? "surface" : "accelerated",
                         gl.empty() ? " none" : names.c_str());
            std::exit(surface && !gl.empty() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "no display|surface; GL driver libraries: none|accelerated");
    GTEST_FLAG_SET(death_test_style, style);
}

// The opposite choice, asked for, does load the driver: the test above would see it.
TEST(SdlWindowRenderer, TheAcceleratedRendererAskedForLoadsItsDriver) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SNAKE_RENDERER", "accelerated", 1);
            std::string error;
            auto window = SdlWindow::open({}, error);
            SDL_RendererInfo info{};
            if (window) SDL_GetRendererInfo(SDL_GetRenderer(window->sdlWindow()), &info);
            const bool accelerated = window && info.name && std::string(info.name) != "software";
            std::fprintf(stderr, "%s, %zu GL driver libraries\n", accelerated ? "accelerated" : "no GL renderer",
                         glDriverLibraries().size());
            std::exit(accelerated && glDriverLibraries().empty() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "accelerated, [1-9][0-9]* GL driver libraries|no GL renderer");
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

}  // namespace
