// The committed replays, recorded natively by the bot's play: each must still play to the same
// state after every step and to the same end. The browser build replays the same file.
#include <gtest/gtest.h>

#include "app/verify.h"
#include "support/cli.h"

namespace {

TEST(ReplayCorpus, EveryRecordedGamePlaysAgainStepForStep) {
    const std::filesystem::path scenes = SNAKE_SOURCE_SCENES;
    const auto corpus = testing_support::replayCorpus();
    ASSERT_EQ(corpus["rules"], game::replay::kRulesVersion) << "record the corpus again for new rules";
    ASSERT_GE(corpus["games"].size(), 8u);
    for (const auto& g : corpus["games"]) {
        const std::string name = g["name"];
        const auto v = app::verifyCode(g["code"], true);
        ASSERT_EQ(v.error, "") << name;
        // The engine's own playback, as WATCH plays it, reaches the same end.
        const auto onEngine = app::verifyOnEngine(*game::replay::decode(g["code"].get<std::string>()).replay, scenes);
        EXPECT_EQ(onEngine.finalHash, v.finalHash) << name;
        EXPECT_EQ(onEngine.gameSeconds, v.gameSeconds) << name;
        EXPECT_EQ(v.map, g["map"]) << name;
        EXPECT_EQ(v.score, g["score"]) << name;
        EXPECT_EQ(v.length, g["length"]) << name;
        EXPECT_EQ(v.steps, g["steps"]) << name;
        EXPECT_EQ(v.over, g["over"]) << name;
        EXPECT_EQ(v.gameSeconds, g["gameSeconds"].get<double>()) << name;
        const std::string want = g["stepHashes"], got = app::hexHashes(v.stepHashes);
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < want.size(); i += 8)
            ASSERT_EQ(got.substr(i, 8), want.substr(i, 8)) << name << ": step " << i / 8 << " differs";
    }
}

}  // namespace
