#include <gtest/gtest.h>

#include "game/gameplay/steering_choice.h"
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
    FrameInput miss = pointer(PointerEvent::Type::Down, r[0] - 5, r[1] - 5);
    miss.pointers.push_back({PointerEvent::Type::Up, 1, r[0] - 5, r[1] - 5});
    h.frame(miss);
    EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json({0, 1}));
    // Pressed inside, released outside: a thumb sliding off cancels the press.
    h.frame(pointer(PointerEvent::Type::Down, r[0] + r[2] / 2, r[1] + r[3] / 2));
    h.frame(pointer(PointerEvent::Type::Up, r[0] - 40, r[1] - 40));
    EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json({0, 1}));
    FrameInput tap = pointer(PointerEvent::Type::Down, r[0] + r[2] / 2, r[1] + r[3] / 2);
    tap.pointers.push_back({PointerEvent::Type::Up, 1, r[0] + r[2] / 2, r[1] + r[3] / 2});
    h.frame(tap);
    EXPECT_EQ(h.trace()["map"]["newDir2"], nlohmann::json({1, 0}));
}

TEST(UiTest, JoystickFollowsTheDragWithADeadZoneAndSnapsPerAxis) {
    Harness h("MapEasy");
    game::controllerSelect::controllerX = 1;  // the joystick panel, as if chosen on the settings screen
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

}  // namespace
