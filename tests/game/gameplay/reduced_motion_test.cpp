// Less motion, asked for by the system or by REDUCE MOTION: no shake and no flashing at a
// death, quick fades, sparks that stand still; the glide and the rules stay as they are.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/gameplay/snake_view.h"
#include "game/menus/fade.h"
#include "support/harness.h"
#include "support/recording_drawer.h"

namespace {

using testing_support::Harness;

struct Case {
    std::optional<int> stored;  // "reduceMotion", or none
    bool systemAsks;            // prefers-reduced-motion
    bool reduced;
};

const std::vector<Case> kCases = {
    {std::nullopt, false, false},
    {std::nullopt, true, true},
    // Once the player has set the switch, it wins over the system's wish either way.
    {0, true, false},
    {1, false, true},
    {1, true, true},
    // A value the game never stores is no setting: the system's wish holds.
    {5, true, true},
};

std::unique_ptr<engine::MemoryStore> storeFor(const Case& c) {
    auto s = std::make_unique<engine::MemoryStore>();
    if (c.stored) s->set("reduceMotion", *c.stored);
    return s;
}

std::string label(const Case& c) {
    return (c.stored ? std::to_string(*c.stored) : std::string("unset")) + (c.systemAsks ? ", system asks" : "");
}

// One frame of the snake view as a list of shapes, to tell whether two frames look alike.
std::string picture(const Harness& h) {
    testing_support::RecordingDrawer d;
    h.e->findObjectOfType<game::SnakeView>()->draw(d);
    std::string out;
    for (const auto& s : d.shapes)
        out += std::to_string(s.bounds.x) + "," + std::to_string(s.bounds.y) + "," + std::to_string(s.color.r) + "," +
               std::to_string(s.color.g) + ";";
    return out;
}

TEST(ReducedMotionTest, ADeathNeitherShakesNorFlashesWhenLessMotionIsAsked) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(label(c));
        Harness h("MapHard", 5, {SNAKE_SOURCE_SCENES}, nullptr, storeFor(c));
        h.e->setPrefersReducedMotion(c.systemAsks);
        int frames = 0;
        while (!h.map().gameIsOver() && frames++ < 600) h.run(1);
        ASSERT_TRUE(h.map().gameIsOver());
        std::set<std::pair<float, float>> shakes;
        std::set<std::string> pictures;
        // The shake and the flashes are over within 0.7 s.
        for (int i = 0; i < 42; ++i) {
            h.run(1);
            const auto at = h.e->scene().camera.shake;
            shakes.insert({at.x, at.y});
            pictures.insert(picture(h));
        }
        const bool still = shakes.size() == 1 && *shakes.begin() == std::pair{0.0f, 0.0f};
        EXPECT_EQ(still, c.reduced);
        // A steady mark is one picture for the whole time; flashing is several.
        EXPECT_EQ(pictures.size() == 1, c.reduced) << pictures.size();
        // The settings screen shows what holds.
        Harness s("SettingsScene", 1, {SNAKE_SOURCE_SCENES}, nullptr, storeFor(c));
        s.e->setPrefersReducedMotion(c.systemAsks);
        s.run(1);
        EXPECT_EQ(s.trace()["switches"]["reduceMotion"], c.reduced);
    }
}

TEST(ReducedMotionTest, FadesBecomeQuickButTheSceneStillChangesOneSecondLater) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(label(c));
        Harness h("SettingsScene", 1, {SNAKE_SOURCE_SCENES}, nullptr, storeFor(c));
        h.e->setPrefersReducedMotion(c.systemAsks);
        h.runSeconds(0.5);
        h.frame(testing_support::press("saveMainButton"));
        auto* fade = h.e->findByName("blackPanel")->getBehaviour<game::Fade>();
        h.runSeconds(0.2);
        EXPECT_EQ(fade->opacity() == 1.0f, c.reduced) << fade->opacity();
        EXPECT_GT(fade->opacity(), 0.0f);
        h.runSeconds(0.7);
        EXPECT_EQ(h.trace()["scene"], "SettingsScene");
        h.runSeconds(0.2);
        EXPECT_EQ(h.trace()["scene"], "NewMainMenu");
    }
}

TEST(ReducedMotionTest, TurningTheSwitchOnTheSettingsScreenOverridesTheSystem) {
    Harness s("SettingsScene");
    s.e->setPrefersReducedMotion(true);
    s.run(1);
    EXPECT_EQ(s.trace()["switches"]["reduceMotion"], true);
    s.frame(testing_support::press("reduceMotionSwitch"));
    EXPECT_EQ(s.store->get("reduceMotion"), 0);
    EXPECT_EQ(s.trace()["switches"]["reduceMotion"], false);
    s.frame(testing_support::press("reduceMotionSwitch"));
    EXPECT_EQ(s.store->get("reduceMotion"), 1);
    EXPECT_EQ(s.trace()["switches"]["reduceMotion"], true);
}

}  // namespace
