#include <gtest/gtest.h>

#include "game/scoring/score_label.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;

int& counterOf(Harness& h, const std::string& scene) {
    return h.scoreValue(scene == "PlayinScene" ? "MapUltra" : scene);
}

TEST(ScoreTest, SpeedTablesAreAppliedFrameByFrame) {
    struct Case {
        const char* scene;
        std::vector<std::pair<int, float>> scoreThenRate;  // in order, one frame each
    };
    const std::vector<Case> cases = {
        {"MapEasy",
         {{0, 8},
          {-5, 8},
          {19, 8},
          {20, 9},
          {99, 13},
          {100, 14},
          {199, 20},
          {200, 22},
          {399, 35},
          {400, 35},
          {9000, 35}}},
        {"MapHard", {{0, 7}, {79, 10}, {80, 11}, {349, 22}, {350, 22}}},
        // A jump over the last bound keeps the rate it last had.
        {"PlayinScene", {{0, 5}, {320, 19}, {355, 19}, {19, 5}}},
    };
    for (const auto& c : cases) {
        Harness h(c.scene);
        h.run(1);
        EXPECT_EQ(h.trace()["map"]["updatesPerSecond"], c.scoreThenRate[0].second) << c.scene;
        for (const auto& [score, rate] : c.scoreThenRate) {
            counterOf(h, c.scene) = score;
            h.run(1);
            EXPECT_EQ(h.trace()["map"]["updatesPerSecond"], rate) << c.scene << " at " << score;
        }
    }
    // The ad-free edition's label drives GameManager by its own table.
    Harness adFree("PlayinScene", 7, {std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree", SNAKE_SOURCE_SCENES});
    adFree.run(1);
    for (const auto& [score, rate] : std::vector<std::pair<int, float>>{{0, 6}, {179, 14}, {180, 15}, {299, 15}}) {
        adFree.scoreValue("GameManager") = score;
        adFree.run(1);
        EXPECT_EQ(adFree.trace()["map"]["updatesPerSecond"], rate) << score;
    }
}

TEST(ScoreTest, HighScoreIsStoredOnlyAboveTheOneReadAtTheStart) {
    Harness h("MapHard");
    h.run(1);
    EXPECT_EQ(h.trace()["labels"]["score"], "SCORE0");
    EXPECT_EQ(h.trace()["labels"]["highScore"], "HIGH SCORE: 10");
    h.scoreValue("MapHard") = 10;
    h.run(1);
    EXPECT_FALSE(h.store->get("HighScoreHard").has_value()) << "equal to the default: nothing stored";
    for (int score : {11, 25, 40}) {
        h.scoreValue("MapHard") = score;
        h.run(1);
        EXPECT_EQ(h.store->get("HighScoreHard", 0), score);
        EXPECT_EQ(h.trace()["labels"]["highScore"], "HIGH SCORE: " + std::to_string(score));
        EXPECT_EQ(h.trace()["labels"]["score"], "SCORE" + std::to_string(score));
    }
    EXPECT_FALSE(h.store->get("HighScoreEasy").has_value()) << "each map keeps its own";

    // A restart reads the record again; a lower score leaves it alone.
    h.map().gameOver();
    h.runSeconds(1);
    h.frame(testing_support::press("restartButton"));
    h.runSeconds(1.1);
    EXPECT_EQ(h.trace()["labels"]["highScore"], "HIGH SCORE: 40");
    h.scoreValue("MapHard") = 30;
    h.run(2);
    EXPECT_EQ(h.store->get("HighScoreHard", 0), 40);
    EXPECT_EQ(h.trace()["labels"]["highScore"], "HIGH SCORE: 40");
}

}  // namespace

namespace {

using engine::Key;
using engine::Vec2i;

// Steers with the arrow keys, a player's way, until the head reaches `target` (a cell off
// Hard's deadly edges), or gives up after a few seconds.
void steerTo(Harness& h, Vec2i target) {
    bool pressedLast = false;
    for (int f = 0; f < 900 && h.map().head() != target && !h.map().gameIsOver(); ++f) {
        const Vec2i head = h.map().head(), dir = h.map().currentDirection();
        Vec2i want = dir;
        if (head.x != target.x)
            want = {head.x < target.x ? 1 : -1, 0};
        else if (head.y != target.y)
            want = {0, head.y < target.y ? 1 : -1};
        // A reverse is refused: go round by a side step first.
        if (want.x == -dir.x && want.y == -dir.y) want = {dir.y, dir.x};
        // A key takes effect in the frame after its press, so a held key is let go in between.
        engine::FrameInput in;
        if (want != dir && !pressedLast)
            in.press(want.x > 0 ? Key::Right : want.x < 0 ? Key::Left : want.y > 0 ? Key::Up : Key::Down);
        pressedLast = !pressedLast && want != dir;
        h.frame(in);
    }
}

// Heads left, or on into whichever edge is ahead when left would be a reverse.
void dieOnAnEdge(Harness& h) {
    for (int f = 0; f < 900 && !h.map().gameIsOver(); ++f)
        h.frame(h.map().currentDirection() == game::kLeft || f % 2 ? engine::FrameInput{}
                                                                   : testing_support::key(Key::Left));
    h.runSeconds(1.1);
}

TEST(ScoreTest, TheGameOverCardShowsTheScoreTheBestAndANewRecord) {
    struct Case {
        int storedBest;
        bool eats;
        bool record;
    };
    for (const Case& c : {Case{500, true, false}, Case{3, true, true}, Case{0, false, false}}) {
        Harness h("MapHard");
        h.store->set("HighScoreHard", c.storedBest);
        h.run(1);
        if (c.eats) {
            for (const Vec2i fruit : h.map().fruitCells())
                if (fruit.x > 0 && fruit.x < 16 && fruit.y > 0) {
                    steerTo(h, fruit);
                    break;
                }
        }
        const int score = h.scoreValue("MapHard");
        EXPECT_EQ(score > 0, c.eats);
        dieOnAnEdge(h);
        ASSERT_TRUE(h.shown("gameOverScene"));
        auto text = [&](const char* name) { return h.e->findByName(name)->visual->text; };
        EXPECT_EQ(text("finalScore"), std::to_string(score));
        EXPECT_EQ(text("finalBest"), "BEST " + std::to_string(std::max(score, c.storedBest)));
        EXPECT_EQ(h.shown("newBest"), c.record) << "best " << c.storedBest << ", score " << score;
    }
}

}  // namespace
