#include <gtest/gtest.h>

#include <sstream>

#include "game/game_state.h"
#include "platform/headless/script.h"
#include "support/harness.h"

namespace {

using engine::FrameInput;
using engine::PointerEvent;
using testing_support::Harness;

std::array<float, 4> rectOf(const nlohmann::json& trace, const std::string& name, const std::string& list = "buttons") {
    for (const auto& b : trace[list])
        if (b["name"] == name) return b["rect"].get<std::array<float, 4>>();
    return {-1, -1, 0, 0};
}

FrameInput pointer(PointerEvent::Type type, float x, float y) {
    FrameInput in;
    in.pointers.push_back({type, 1, x, y});
    return in;
}

// One finger's event, as a touch screen reports it: by the finger's id.
struct Touch {
    PointerEvent::Type type;
    int id;
    float x, y;
};

FrameInput touches(std::initializer_list<Touch> list) {
    FrameInput in;
    for (const auto& t : list) in.pointers.push_back({t.type, t.id, t.x, t.y});
    return in;
}

constexpr auto kDown = PointerEvent::Type::Down;
constexpr auto kMove = PointerEvent::Type::Move;
constexpr auto kUp = PointerEvent::Type::Up;

float midX(const std::array<float, 4>& r) { return r[0] + r[2] / 2; }
float midY(const std::array<float, 4>& r) { return r[1] + r[3] / 2; }

TEST(UiTest, ArrowsActWhenTheFingerLandsAndMenuButtonsWhenItLiftsInside) {
    // The score bar holds nothing to press besides the pause button: a touch there is a miss.
    const float offX = 40, offY = 20;
    struct Case {
        const char* what;
        const char* button;
        std::vector<Touch> frames;  // one event a frame
        std::vector<int> newDir2;   // the wish after the last frame
        bool paused;
    };
    const std::vector<Case> cases = {
        {"an arrow, finger still down", "rightButton", {{kDown, 1, 0, 0}}, {1, 0}, false},
        {"an arrow, the finger sliding off before it lifts",
         "rightButton",
         {{kDown, 1, 0, 0}, {kMove, 1, offX, offY}, {kUp, 1, offX, offY}},
         {1, 0},
         false},
        {"the pause button, finger still down", "pauseButton", {{kDown, 1, 0, 0}}, {0, 1}, false},
        {"the pause button, the finger sliding off before it lifts",
         "pauseButton",
         {{kDown, 1, 0, 0}, {kMove, 1, offX, offY}, {kUp, 1, offX, offY}},
         {0, 1},
         false},
        {"the pause button, lifted inside", "pauseButton", {{kDown, 1, 0, 0}, {kUp, 1, 0, 0}}, {0, 1}, true},
        {"a miss on the score bar", "pauseButton", {{kDown, 1, offX, offY}, {kUp, 1, offX, offY}}, {0, 1}, false},
    };
    for (const auto& c : cases) {
        Harness h("MapEasy");
        game::gameState(*h.e).steering.controllerX = 0;
        h.run(1);
        const auto r = rectOf(h.trace(), c.button);
        ASSERT_GT(r[2], 0) << c.what;
        for (const auto& t : c.frames) {
            // (0, 0) stands for the middle of the button.
            const bool onButton = t.x == 0 && t.y == 0;
            h.frame(touches({{t.type, t.id, onButton ? midX(r) : t.x, onButton ? midY(r) : t.y}}));
        }
        EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json(c.newDir2)) << c.what;
        EXPECT_EQ(h.shown("pausedMenu"), c.paused) << c.what;
    }
}

TEST(UiTest, EveryFingerIsItsOwnFromLandingToLifting) {
    Harness h("MapEasy");
    game::gameState(*h.e).steering.controllerX = 0;
    h.run(1);
    const auto right = rectOf(h.trace(), "rightButton"), down = rectOf(h.trace(), "downButton");
    const auto left = rectOf(h.trace(), "leftButton"), pause = rectOf(h.trace(), "pauseButton");
    auto direction = [&] { return h.trace()["map"]["direction"]; };
    h.run(10);  // the rules take no turn across the heading before the first step
    // The first thumb holds the right arrow; the second lands on the down arrow once the snake
    // has stepped right: both turns are taken.
    h.frame(touches({{kDown, 1, midX(right), midY(right)}}));
    EXPECT_EQ(direction(), nlohmann::json({1, 0}));
    h.run(10);
    h.frame(touches({{kDown, 2, midX(down), midY(down)}}));
    EXPECT_EQ(direction(), nlohmann::json({0, -1})) << "the second finger is a second press";
    h.run(10);
    // Lifting either finger cancels nothing.
    h.frame(touches({{kUp, 1, midX(right), midY(right)}}));
    h.frame(touches({{kUp, 2, midX(down), midY(down)}}));
    h.run(10);
    EXPECT_EQ(direction(), nlohmann::json({0, -1}));
    // The pause button waits for its own finger to lift inside, whatever another finger does
    // meanwhile; the mouse is one more pointer of its own.
    h.frame(touches({{kDown, 3, midX(pause), midY(pause)}}));
    h.frame(touches({{kDown, 0, midX(left), midY(left)}, {kUp, 0, midX(left), midY(left)}}));
    EXPECT_EQ(direction(), nlohmann::json({-1, 0}));
    EXPECT_FALSE(h.shown("pausedMenu"));
    h.frame(touches({{kUp, 3, midX(pause), midY(pause)}}));
    EXPECT_TRUE(h.shown("pausedMenu")) << "a press of another pointer must not take the pause button's";
}

TEST(UiTest, JoystickFollowsTheDragWithADeadZoneAndSnapsPerAxis) {
    Harness h("MapEasy");
    game::gameState(*h.e).steering.controllerX = 1;  // the joystick panel, as if chosen on the settings screen
    h.run(1);
    auto* stick = h.e->findByName("joystick");
    ASSERT_TRUE(stick && stick->joystick && stick->activeInHierarchy());
    // Aimed as a touch script would: from the rectangle the trace gives for the joystick.
    const auto rect = rectOf(h.trace(), "joystick", "joysticks");
    ASSERT_GT(rect[2], 0);
    const float cx = rect[0] + rect[2] / 2, cy = rect[1] + rect[3] / 2, radius = stick->joystick->radius;
    h.frame(pointer(PointerEvent::Type::Down, cx, cy));
    h.frame(pointer(PointerEvent::Type::Move, cx + radius * 0.05f, cy));
    EXPECT_EQ(stick->joystick->horizontal(), 0.0f);  // inside the dead zone
    h.frame(pointer(PointerEvent::Type::Move, cx + radius * 2, cy));
    EXPECT_FLOAT_EQ(stick->joystick->horizontal(), 1.0f);  // clamped to full deflection
    h.frame(pointer(PointerEvent::Type::Move, cx - radius * 0.3f, cy - radius * 0.4f));
    EXPECT_NEAR(stick->joystick->horizontal(), -0.3f, 1e-4);
    EXPECT_NEAR(stick->joystick->vertical(), 0.4f, 1e-4);  // up the screen is up
    stick->joystick->snapX = true;
    EXPECT_EQ(stick->joystick->horizontal(), -1.0f);
    h.frame(pointer(PointerEvent::Type::Up, cx, cy));
    EXPECT_EQ(stick->joystick->vertical(), 0.0f);
}

TEST(UiTest, TheJoystickTurnsOnTheThumbsTravelNotWhereItLands) {
    struct Case {
        const char* what;
        float landX, landY;  // off the centre, in radii
        float moveX, moveY;  // then moved by, in radii
        std::vector<int> wanted;
    };
    // The snake heads up; each case would turn it at once if the landing counted.
    const std::vector<Case> cases = {
        {"landed 65 % right, held still", 0.65f, 0, 0, 0, {0, 1}},
        {"landed 65 % left, held still", -0.65f, 0, 0, 0, {0, 1}},
        {"landed 65 % right, a slight slip inside the dead zone", 0.65f, 0, 0.1f, 0, {0, 1}},
        {"landed 65 % right, then moved right", 0.65f, 0, 0.7f, 0, {1, 0}},
        {"landed 65 % right, then moved left", 0.65f, 0, -0.7f, 0, {-1, 0}},
        {"landed 50 % low, then moved left", 0, -0.5f, -0.7f, 0, {-1, 0}},
    };
    for (const auto& c : cases) {
        Harness h("MapEasy");
        game::gameState(*h.e).steering.controllerX = 1;
        h.run(1);
        auto* stick = h.e->findByName("joystick");
        ASSERT_TRUE(stick && stick->joystick && stick->activeInHierarchy());
        const auto rect = rectOf(h.trace(), "joystick", "joysticks");
        const float r = stick->joystick->radius, x = midX(rect) + c.landX * r, y = midY(rect) - c.landY * r;
        h.frame(pointer(kDown, x, y));
        EXPECT_EQ(stick->joystick->horizontal(), 0.0f) << c.what;
        EXPECT_EQ(stick->joystick->vertical(), 0.0f) << c.what;
        h.run(3);
        for (int i = 1; i <= 4; ++i) h.frame(pointer(kMove, x + c.moveX * r * i / 4, y - c.moveY * r * i / 4));
        h.run(3);
        EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json(c.wanted)) << c.what;
        h.frame(pointer(kUp, x, y));
    }
}

// Plays an input script from the frame after `h`'s current one for `frames` frames.
void play(Harness& h, const std::string& script, int frames) {
    std::istringstream in(script);
    const auto parsed = platform::headless::parseScript(in, "test");
    for (int f = 0; f < frames; ++f) h.frame(parsed.inputFor(f));
}

TEST(UiTest, SwipesSteerFromAnywhereOffTheControls) {
    struct Case {
        const char* what;
        int controllerX;  // 0 the arrow buttons, 1 the joystick
        std::string script;
        std::vector<int> wanted;  // the direction after the swipe, [x, y]
    };
    // The board is 700 pixels wide, so a swipe turns after 35 pixels along its main axis. The
    // score bar is 132 pixels tall, the steering panel spans 854 to 1166 and the banner the
    // 112 pixels below it.
    const std::vector<Case> cases = {
        {"a swipe right on the board", 0, "0 swipe 300 500 420 520", {1, 0}},
        {"a swipe left with the joystick shown", 1, "0 swipe 400 500 300 470", {-1, 0}},
        {"too short to count", 0, "0 swipe 300 500 330 510", {0, 1}},
        {"on the score bar", 0, "0 swipe 120 60 260 70", {1, 0}},
        {"in the band between the score bar and the board", 0, "0 swipe 600 141 450 146", {-1, 0}},
        {"beside the joystick", 1, "0 swipe 40 900 200 920", {1, 0}},
        {"starting on the up arrow, sliding right", 0, "0 swipe 360 912 560 912", {0, 1}},
        {"starting in a gap of the arrows' panel: the nearest arrow's press, no swipe",
         0,
         "0 swipe 20 880 200 880",
         {-1, 0}},
        {"starting on the pause button", 0, "0 swipe 360 58 560 400", {0, 1}},
        {"starting on the banner", 0, "0 swipe 200 1230 400 1230", {0, 1}},
        {"starting on the banner with the joystick shown", 1, "0 swipe 100 1230 300 1230", {0, 1}},
    };
    for (const auto& c : cases) {
        Harness h("MapEasy");
        game::gameState(*h.e).steering.controllerX = c.controllerX;
        // Until the banner has loaded, so that a swipe from it shows it is not one.
        for (int f = 0; f < 300 && !h.trace()["banner"]; ++f) h.run(1);
        ASSERT_TRUE(h.trace()["banner"]) << c.what;
        play(h, c.script, 12);
        EXPECT_EQ(h.trace()["map"]["direction"], nlohmann::json(c.wanted)) << c.what;
    }
}

TEST(UiTest, ASwipeAndAnArrowTurnInTheirOwnFrameAndAKeyOrTheJoystickInTheNext) {
    struct Case {
        const char* what;
        int controllerX;
        std::string script;  // the recognised event falls in frame 10
        int framesLate;      // frames from that one to the change of direction
    };
    const std::vector<Case> cases = {
        {"a swipe", 0, "9 touch down 4 300 500\n10 touch move 4 340 505\n11 touch up 4 340 505", 0},
        {"an arrow", 0, "10 touch down 4 532 1010\n12 touch up 4 532 1010", 0},
        {"a key", 0, "10 key right", 1},
        {"the joystick", 1, "9 touch down 4 360 1010\n10 touch move 4 470 1010\n11 touch up 4 470 1010", 1},
    };
    for (const auto& c : cases) {
        Harness h("MapEasy");
        game::gameState(*h.e).steering.controllerX = c.controllerX;
        h.run(1);  // frame 0 is the first
        std::istringstream in(c.script);
        const auto parsed = platform::headless::parseScript(in, "test");
        int turnedAt = -1;
        for (int f = 1; f < 20 && turnedAt < 0; ++f) {
            h.frame(parsed.inputFor(f));
            if (h.trace()["map"]["direction"] == nlohmann::json({1, 0})) turnedAt = f;
        }
        EXPECT_EQ(turnedAt, 10 + c.framesLate) << c.what;
    }
}

TEST(UiTest, AFingerKeptDownTurnsAgainAfterAnotherThreshold) {
    Harness h("MapEasy");
    h.run(2);
    // Right by 60 pixels over 6 frames, then, still down, 60 pixels down: right, then down
    // once the snake has stepped right.
    FrameInput down;
    down.pointers.push_back({PointerEvent::Type::Down, 1, 300, 400});
    h.frame(down);
    for (int i = 1; i <= 6; ++i) h.frame(pointer(PointerEvent::Type::Move, 300 + 10.0f * i, 400));
    h.run(10);
    EXPECT_EQ(h.trace()["map"]["direction"], nlohmann::json({1, 0}));
    for (int i = 1; i <= 6; ++i) h.frame(pointer(PointerEvent::Type::Move, 360, 400 + 10.0f * i));
    h.run(10);
    EXPECT_EQ(h.trace()["map"]["direction"], nlohmann::json({0, -1}));
}

TEST(UiTest, TheSteeringPanelGivesEveryGapToTheNearestArrow) {
    Harness h("MapEasy");
    h.run(1);
    const auto right = rectOf(h.trace(), "rightButton"), left = rectOf(h.trace(), "leftButton");
    const auto down = rectOf(h.trace(), "downButton");
    struct Case {
        const char* what;
        float x, y;
        std::vector<int> wanted;  // newDir2 after the tap
    };
    const std::vector<Case> cases = {
        {"just below the right arrow", right[0] + right[2] / 2, right[1] + right[3] + 8, {1, 0}},
        {"between the left arrow and the screen's edge", 6, left[1] + left[3] / 2, {-1, 0}},
        {"just left of the down arrow", down[0] - 20, down[1] + down[3] - 4, {0, -1}},
    };
    for (const auto& c : cases) {
        FrameInput tap = pointer(PointerEvent::Type::Down, c.x, c.y);
        tap.pointers.push_back({PointerEvent::Type::Up, 1, c.x, c.y});
        h.frame(tap);
        EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json(c.wanted)) << c.what;
    }
    // Past the panel's own edges: below the down arrow (where the banner stands when one is
    // shown, and nothing otherwise) and beside the outer arrows, on every phone shape; the
    // board's foot just above the up arrow stays the board's, where a swipe starts.
    struct Screen {
        int w, h;
    };
    for (const Screen s : {Screen{390, 844}, Screen{360, 640}, Screen{844, 390}}) {
        Harness p("MapEasy");
        p.run(1);
        std::istringstream turn("0 screen " + std::to_string(s.w) + " " + std::to_string(s.h));
        p.frame(platform::headless::parseScript(turn, "test").inputFor(0));
        p.run(1);
        const auto t = p.trace();
        const float cw = t["canvas"][0], ch = t["canvas"][1];
        const float css = std::max(cw / static_cast<float>(s.w), ch / static_cast<float>(s.h));  // canvas px a CSS px
        const auto u = rectOf(t, "upButton"), d = rectOf(t, "downButton"), l = rectOf(t, "leftButton"),
                   r = rectOf(t, "rightButton");
        const std::string at = std::to_string(s.w) + "x" + std::to_string(s.h) + ": ";
        const std::vector<Case> beyond = {
            {"3 CSS px below the down arrow", midX(d), d[1] + d[3] + 3 * css, {0, -1}},
            {"12 CSS px below the down arrow's corner", d[0] + 4, d[1] + d[3] + 12 * css, {0, -1}},
            {"3 CSS px left of the left arrow", l[0] - 3 * css, midY(l), {-1, 0}},
            {"3 CSS px right of the right arrow", r[0] + r[2] + 3 * css, midY(r), {1, 0}},
            {"between the up and the right arrow", (u[0] + u[2] + r[0]) / 2 + 8, (u[1] + u[3] + r[1]) / 2, {1, 0}},
        };
        for (const auto& c : beyond) {
            ASSERT_LT(c.y, ch) << at << c.what;
            // The snake heads up: tap the way it cannot take first, so that each tap shows.
            p.frame(testing_support::tap(midX(u), midY(u)));
            p.frame(testing_support::tap(c.x, c.y));
            EXPECT_EQ(p.trace()["map"]["newDir2"], nlohmann::json(c.wanted)) << at << c.what;
        }
        // A tap on the board's foot, however near the arrows, is no press of one: a swipe starts there.
        const engine::Rect board = p.e->canvasRect(*p.e->findByName("boardSurface"));
        p.frame(testing_support::tap(midX(l), midY(l)));
        p.frame(testing_support::tap(board.x + board.w / 2, board.y + board.h - 2 * css));
        EXPECT_EQ(p.trace()["map"]["newDir2"], nlohmann::json({-1, 0})) << at << "the board's foot";
    }
    // On a 360-pixel-wide phone the canvas is drawn at half size: 56 CSS pixels are 112 here.
    for (const auto& b : h.trace()["buttons"]) {
        const std::string name = b["name"];
        if (name.size() > 6 && name.substr(name.size() - 6) == "Button" && name != "pauseButton" &&
            h.e->findByName(name)->parent()->name == "buttonController") {
            EXPECT_GE(b["rect"][2].get<float>(), 112) << name;
            EXPECT_GE(b["rect"][3].get<float>(), 112) << name;
        }
    }
}

}  // namespace

namespace {

TEST(UiTest, ATextFieldHoldsWhatFitsAndClosesByEnterEscapeOrTheGamepad) {
    // What a field of four characters keeps of a typed text.
    const std::vector<std::pair<std::string, std::string>> fits = {
        {"abcdef", "abcd"},
        {"a\tb\nc\x7f"
         "d",
         "abcd"},  // control characters are no text
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},  // characters, not bytes
        {"ab\xc3", "ab"},  // half a character ends the text
        {"a\xff"
         "bc",
         "a"},
    };
    for (const auto& [typed, kept] : fits) EXPECT_EQ(engine::fitEntryText(typed, 4), kept) << typed;

    struct Case {
        const char* what;
        FrameInput closing;
        bool kept;
    };
    FrameInput enter, escape, back, padA, padB;
    enter.press(engine::Key::Enter);
    escape.press(engine::Key::Escape);
    back.press(engine::Key::Back);
    padA.pad.push_back(engine::PadButton::A);
    padB.pad.push_back(engine::PadButton::B);
    const std::vector<Case> cases = {
        {"Enter", enter, true},          {"Escape", escape, false},        {"the back key", back, false},
        {"the gamepad's A", padA, true}, {"the gamepad's B", padB, false},
    };
    for (const auto& c : cases) {
        Harness h("SettingsScene");
        h.run(2);
        int heard = 0;
        std::string text;
        bool kept = false;
        h.e->openTextEntry("a name", "", 8, {}, [&](bool k, const std::string& t) {
            ++heard;
            kept = k;
            text = t;
        });
        FrameInput typing;
        typing.typed = "Sam Longername";
        h.frame(typing);
        EXPECT_EQ(h.e->textEntry().text, "Sam Long") << c.what;
        // Keys that would move or press the focus are the field's while it is open.
        const auto focused = h.trace()["focus"];
        h.frame(testing_support::key(engine::Key::Tab));
        h.frame(testing_support::key(engine::Key::Space));
        EXPECT_EQ(h.trace()["focus"], focused) << c.what;
        EXPECT_EQ(h.e->scene().name, "SettingsScene") << c.what;
        EXPECT_EQ(heard, 0) << c.what;
        h.frame(c.closing);
        EXPECT_FALSE(h.e->textEntry().open) << c.what;
        EXPECT_EQ(heard, 1) << c.what;
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(text, "Sam Long") << c.what;
        // Closed, the keys move the focus again.
        h.frame(testing_support::key(engine::Key::Tab));
        EXPECT_NE(h.trace()["focus"], focused) << c.what;
    }
    // A field goes with its scene, telling nobody.
    Harness h("SettingsScene");
    h.run(2);
    int heard = 0;
    h.e->openTextEntry("a name", "x", 8, {}, [&](bool, const std::string&) { ++heard; });
    h.e->loadScene("NewMainMenu");
    h.run(2);
    EXPECT_FALSE(h.e->textEntry().open);
    h.frame(testing_support::key(engine::Key::Enter));
    EXPECT_EQ(heard, 0);
}

}  // namespace
