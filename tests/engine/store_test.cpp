#include <gtest/gtest.h>

#include <fstream>

#include "engine/store.h"
#include "support/harness.h"

namespace {

using testing_support::TempDir;

TEST(StoreTest, ValuesSurviveANewStoreAndAreWrittenOnlyWhenChanged) {
    TempDir dir;
    const auto file = dir.path / "data" / "settings.json";
    {
        engine::JsonFileStore s(file, nullptr);
        EXPECT_FALSE(s.get("HighScoreEasy").has_value());
        for (int i = 0; i < 60; ++i) s.set("HighScoreEasy", 42);
        s.set("isMuted", 1);
        EXPECT_EQ(s.writes(), 2);
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    }
    engine::JsonFileStore again(file, nullptr);
    EXPECT_EQ(again.get("HighScoreEasy", 10), 42);
    EXPECT_EQ(again.get("isMuted", 0), 1);
    EXPECT_EQ(again.get("isController", 7), 7);
}

TEST(StoreTest, DamagedFileIsKeptAsideWithOneLogLine) {
    const char* damaged[] = {"{not json", "[1, 2]", "{\"HighScore\": \"ten\"}", "{\"HighScore\": 99999999999}",
                             "{\"HighScore\": 18446744073709551615}"};
    for (const char* text : damaged) {
        TempDir dir;
        const auto file = dir.path / "settings.json";
        std::ofstream(file) << text;
        std::vector<std::string> lines;
        engine::JsonFileStore s(file, [&](const std::string& l) { lines.push_back(l); });
        EXPECT_FALSE(s.get("HighScore").has_value()) << text;
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_NE(lines[0].find("damaged"), std::string::npos);
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            if (entry.path().filename().string().find("settings.json.damaged") == 0) ++aside;
        EXPECT_EQ(aside, 1) << text;
        s.set("HighScore", 12);  // the game goes on and saves anew
        EXPECT_EQ(engine::JsonFileStore(file, nullptr).get("HighScore", 0), 12);
    }
}

}  // namespace
