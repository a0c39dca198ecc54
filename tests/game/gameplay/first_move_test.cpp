// How a map begins: the board is seen whole before the first step, and a player who chose to
// start on the first move gets a board that waits for it.
#include <gtest/gtest.h>

#include "game/menus/fade.h"
#include "support/cli.h"
#include "support/harness.h"

namespace {

using game::Vec2i;
using testing_support::Harness;
using testing_support::TempDir;

const std::vector<std::filesystem::path> kAdFree = {std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree",
                                                    SNAKE_SOURCE_SCENES};

std::unique_ptr<engine::MemoryStore> storeWith(const char* key, int value) {
    auto store = std::make_unique<engine::MemoryStore>();
    store->set(key, value);
    return store;
}

TEST(FirstMoveTest, TheBoardIsSeenWholeBeforeTheFirstStepAtEveryFrameRate) {
    struct Scene {
        const char* name;
        std::vector<std::filesystem::path> dirs;
    };
    const Scene scenes[] = {{"MapEasy", {SNAKE_SOURCE_SCENES}},
                            {"MapHard", {SNAKE_SOURCE_SCENES}},
                            {"PlayinScene", {SNAKE_SOURCE_SCENES}},
                            {"PlayinScene", kAdFree}};
    for (const auto& s : scenes)
        for (const double hz : {30.0, 60.0, 144.0}) {
            const std::string what = std::string(s.name) + " at " + std::to_string(static_cast<int>(hz)) + " Hz";
            Harness h(s.name, 7, s.dirs);
            h.e->frame(1 / hz, {});  // the frame in which the scene starts
            const auto* fade = h.e->findByName("fadeIn")->getBehaviour<game::Fade>();
            const Vec2i start = h.map().head();
            float coverBeforeStep = 1;
            int frames = 0;
            while (h.map().head() == start && frames++ < 100) {
                coverBeforeStep = fade->opacity();
                h.e->frame(1 / hz, {});
            }
            EXPECT_EQ(coverBeforeStep, 0.0f) << what << ": the frame before the first step is drawn without cover";
            // The rules' start timing stays: the first step comes a tenth of a second in.
            EXPECT_NEAR(frames / hz, 0.1, 1 / hz + 1e-9) << what;
        }
}

TEST(FirstMoveTest, AMapThatWaitsForTheFirstMoveStartsOnAnySteeringInputAndTurnsWithIt) {
    struct Input {
        const char* what;
        engine::FrameInput input;
    };
    const Input inputs[] = {
        {"right arrow key", testing_support::key(engine::Key::Right)},
        {"right arrow button", testing_support::tap(532, 1010)},
    };
    for (const auto& in : inputs) {
        // Hard without a first move would be over after 1.27 s; here nothing moves for three.
        Harness h("MapHard", 1, {SNAKE_SOURCE_SCENES}, nullptr, storeWith("startOnFirstMove", 1));
        h.run(1);
        const auto first = h.trace();
        h.runSeconds(3);
        const auto waited = h.trace();
        EXPECT_EQ(waited["map"]["flow"], "waitingForFirstMove") << in.what;
        EXPECT_EQ(waited["timeScale"], 0.0) << in.what;
        EXPECT_EQ(waited["gameTime"], first["gameTime"]) << in.what;
        EXPECT_EQ(waited["map"]["snake"], first["map"]["snake"]) << in.what;
        EXPECT_TRUE(h.shown("startHint")) << in.what;
        EXPECT_EQ(h.e->findByName("startHint")->visual->text, "SWIPE TO START");
        EXPECT_TRUE(h.shown("pauseButton")) << in.what;

        h.frame(in.input);
        EXPECT_EQ(h.trace()["map"]["flow"], "playing") << in.what;
        EXPECT_EQ(h.e->timeScale(), 1.0) << in.what;
        EXPECT_FALSE(h.shown("startHint")) << in.what;
        // The first step comes a tick after the move. The wish goes through the turning rule as
        // every wish does: a snake that has not stepped yet has no last direction to turn from,
        // so it steps up once and then turns right.
        const Vec2i head = h.map().head();
        int frames = 0;
        while (h.map().head() == head && frames++ < 60) h.run(1);
        EXPECT_EQ(frames, 6) << in.what;
        EXPECT_EQ(h.map().head(), (Vec2i{head.x, head.y + 1})) << in.what;
        const Vec2i stepped = h.map().head();
        for (frames = 0; h.map().head() == stepped && frames < 60; ++frames) h.run(1);
        EXPECT_EQ(h.map().head(), (Vec2i{head.x + 1, head.y + 1})) << in.what;
    }
}

TEST(FirstMoveTest, PausingAWaitingMapHidesTheHintAndOtherTapsDoNotStartIt) {
    Harness h("MapEasy", 7, {SNAKE_SOURCE_SCENES}, nullptr, storeWith("startOnFirstMove", 1));
    h.run(10);
    h.frame(testing_support::tap(60, 1250));  // beside the arrows: no button, no board
    EXPECT_EQ(h.trace()["map"]["flow"], "waitingForFirstMove");
    h.frame(testing_support::tap(360, 58));  // the pause button
    EXPECT_EQ(h.trace()["map"]["flow"], "paused");
    EXPECT_FALSE(h.shown("startHint"));
    EXPECT_TRUE(h.shown("pausedMenu"));
    EXPECT_EQ(h.e->timeScale(), 0.0);
}

TEST(FirstMoveTest, AStoredChoiceFromAnEarlierRunWaitsForASwipeAndAnOffOneStartsAtOnce) {
    // As a returning player's settings file holds the switch; the swipe goes right on the board.
    struct Case {
        const char* file;
        bool waits;
    };
    for (const Case& c :
         {Case{R"({"startOnFirstMove": 1})", true}, Case{R"({"startOnFirstMove": 0})", false}, Case{"{}", false}}) {
        TempDir dir;
        std::filesystem::create_directories(dir.path / "data");
        dir.write("data/settings.json", c.file);
        dir.write("swipe.txt", "60 swipe 300 500 420 500 6\n");
        const auto r = testing_support::snake("--headless --scene MapEasy --frames 90 --trace - --data-dir '" +
                                                  (dir.path / "data").string() + "' --input '" +
                                                  (dir.path / "swipe.txt").string() + "'",
                                              dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto frames = testing_support::traceLines(r.out);
        ASSERT_EQ(frames.size(), 90u);
        const auto shown = [](const nlohmann::json& f) { return testing_support::has(f["shown"], "startHint"); };
        EXPECT_EQ(frames[59]["timeScale"], c.waits ? 0.0 : 1.0) << c.file;
        EXPECT_EQ(shown(frames[59]), c.waits) << c.file;
        EXPECT_EQ(frames[59]["map"]["snake"] == frames[0]["map"]["snake"], c.waits) << c.file;
        // The swipe started it and turned the snake right.
        EXPECT_EQ(frames.back()["timeScale"], 1.0) << c.file;
        EXPECT_FALSE(shown(frames.back())) << c.file;
        EXPECT_EQ(frames.back()["map"]["direction"], nlohmann::json({1, 0})) << c.file;
    }
}

}  // namespace
