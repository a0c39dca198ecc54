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

TEST(UiTest, TapOnAShownButtonRunsItsOperationAndAMissDoesNot) {
    Harness h("MapEasy");
    h.run(1);
    const auto r = rectOf(h.trace(), "rightButton");
    ASSERT_GT(r[2], 0);
    // The steering panel gives its gaps to the nearest arrow, so a miss lies outside it: on
    // the score bar, where nothing is.
    const float offPanelY = 20;
    FrameInput miss = pointer(PointerEvent::Type::Down, r[0] - 5, offPanelY);
    miss.pointers.push_back({PointerEvent::Type::Up, 1, r[0] - 5, offPanelY});
    h.frame(miss);
    EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json({0, 1}));
    // Pressed inside, released outside: a thumb sliding off cancels the press.
    h.frame(pointer(PointerEvent::Type::Down, r[0] + r[2] / 2, r[1] + r[3] / 2));
    h.frame(pointer(PointerEvent::Type::Up, r[0] - 40, offPanelY));
    EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json({0, 1}));
    FrameInput tap = pointer(PointerEvent::Type::Down, r[0] + r[2] / 2, r[1] + r[3] / 2);
    tap.pointers.push_back({PointerEvent::Type::Up, 1, r[0] + r[2] / 2, r[1] + r[3] / 2});
    h.frame(tap);
    EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json({1, 0}));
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

// Plays an input script from the frame after `h`'s current one for `frames` frames.
void play(Harness& h, const std::string& script, int frames) {
    std::istringstream in(script);
    const auto parsed = platform::headless::parseScript(in, "test");
    for (int f = 0; f < frames; ++f) h.frame(parsed.inputFor(f));
}

TEST(UiTest, SwipesOnTheBoardSteerLikeTheArrowKeys) {
    struct Case {
        const char* what;
        int controllerX;  // 0 the arrow buttons, 1 the joystick
        std::string script;
        std::vector<int> wanted;  // the direction after the swipe, [x, y]
    };
    // The board is 700 pixels wide, so a swipe turns after 35 pixels along its main axis.
    const std::vector<Case> cases = {
        {"a swipe right", 0, "0 swipe 300 500 420 520", {1, 0}},
        {"a swipe left with the joystick shown", 1, "0 swipe 400 500 300 470", {-1, 0}},
        {"too short to count", 0, "0 swipe 300 500 330 510", {0, 1}},
        {"starting on the up arrow, sliding right", 0, "0 swipe 360 912 560 912", {0, 1}},
        {"starting on the pause button", 0, "0 swipe 360 58 560 400", {0, 1}},
    };
    for (const auto& c : cases) {
        Harness h("MapEasy");
        game::gameState(*h.e).steering.controllerX = c.controllerX;
        h.run(2);
        play(h, c.script, 12);
        EXPECT_EQ(h.trace()["map"]["direction"], nlohmann::json(c.wanted)) << c.what;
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
