// Racing a best run from the command line, as a player's sessions go: a game played to its end
// in one run is the map's best in the data folder, the next run races it (the trace shows the
// ghost and the pace), and with GHOST turned off on the settings screen the same game plays
// frame for frame the same, with nothing raced.
#include <gtest/gtest.h>

#include <map>

#include "game/replay/race_view.h"
#include "support/cli.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::slurp;
using testing_support::snake;
using testing_support::TempDir;
using testing_support::traceLines;

// On Hard with seed 11 the snake starts in the middle heading up; a fruit lies at (13, 14).
// Straight up dies at the top edge with nothing eaten; right in frame 50 turns along row 14,
// eats that fruit and dies in the right-hand column; right in frame 58 turns a row higher and
// misses it.
const char* kStraightUp = "";
const char* kEatsOnRow14 = "50 key right\n";
const char* kMissesOnRow15 = "58 key right\n";

std::vector<json> play(const TempDir& dir, const std::filesystem::path& data, const std::string& input,
                       const std::string& name) {
    dir.write(name + ".in", input);
    const auto trace = dir.path / (name + ".jsonl");
    const auto r =
        snake("--headless --scene MapHard --frames 260 --seed 11 --data-dir '" + data.string() + "' --input '" +
                  (dir.path / (name + ".in")).string() + "' --trace '" + trace.string() + "'",
              dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return traceLines(slurp(trace));
}

// Each frame's map by its game time: the clocks of two runs agree while both play.
std::map<double, json> byGameTime(const std::vector<json>& frames) {
    std::map<double, json> out;
    for (const auto& f : frames)
        if (f.contains("map")) out.emplace(f["gameTime"].get<double>(), f["map"]);
    return out;
}

// Checks the race of `raced` against the best run `best`: the ghost is that run's snake at the
// same game time until its last step, and the pace the difference of the scores shown.
void expectRaced(const std::vector<json>& best, const std::vector<json>& raced) {
    const auto then = byGameTime(best);
    json shownBefore = json::object({{"score", 0}});
    json bestBefore = json::object({{"score", 0}});
    int ghostsSeen = 0;
    for (const auto& f : raced) {
        SCOPED_TRACE(f["frame"].get<int>());
        ASSERT_TRUE(f.contains("race"));
        const json& now = f["map"];
        const auto it = then.find(f["gameTime"].get<double>());
        const json& b = it != then.end() ? it->second : then.rbegin()->second;
        if (b["flow"] == "playing" && now["flow"] == "playing") {
            EXPECT_EQ(f["race"]["ghost"]["cells"], b["snake"]);
            ++ghostsSeen;
        }
        if (b["flow"] != "playing") {
            EXPECT_TRUE(f["race"]["ghost"].is_null());
        }
        EXPECT_EQ(f["race"]["pace"], shownBefore["score"].get<int>() - bestBefore["score"].get<int>());
        EXPECT_EQ(f["race"]["paceText"], game::paceText(f["race"]["pace"]));
        EXPECT_TRUE(testing_support::has(f["shown"], "paceLabel"));
        shownBefore = now;
        bestBefore = b;
    }
    // The best run lasted over a second: its ghost was seen for that long.
    EXPECT_GT(ghostsSeen, 60);
}

TEST(RaceCli, TheNextRunRacesTheBestRunAndPlaysAsWithGhostOff) {
    TempDir dir;
    const auto data = dir.path / "data";
    const auto first = play(dir, data, kStraightUp, "first");
    ASSERT_EQ(first.back()["map"]["flow"], "over");
    for (const auto& f : first) ASSERT_FALSE(f.contains("race")) << "nothing to race yet";

    // The second game eats the fruit the first never reached: ahead, then the best itself.
    const auto second = play(dir, data, kEatsOnRow14, "second");
    ASSERT_EQ(second.back()["map"]["flow"], "over");
    ASSERT_GT(second.back()["map"]["score"].get<int>(), 0);
    expectRaced(first, second);
    EXPECT_GT(second.back()["race"]["pace"].get<int>(), 0);

    // The third races the second, misses its fruit and falls behind.
    const auto third = play(dir, data, kMissesOnRow15, "third");
    expectRaced(second, third);
    EXPECT_LT(third.back()["race"]["pace"].get<int>(), 0);
    EXPECT_EQ(third.back()["race"]["paceText"], game::paceText(-second.back()["map"]["score"].get<int>()));

    // The player turns GHOST off on the settings screen: the same game, nothing raced.
    dir.write("off.in", "5 press ghostSwitch\n");
    const auto off = snake("--headless --scene SettingsScene --frames 10 --data-dir '" + data.string() + "' --input '" +
                               (dir.path / "off.in").string() + "'",
                           dir);
    ASSERT_EQ(off.status, 0) << off.err;
    const auto unraced = play(dir, data, kMissesOnRow15, "unraced");
    ASSERT_EQ(unraced.size(), third.size());
    for (std::size_t i = 0; i < third.size(); ++i) {
        EXPECT_EQ(unraced[i]["map"], third[i]["map"]) << "frame " << i;
        EXPECT_FALSE(unraced[i].contains("race"));
        EXPECT_FALSE(testing_support::has(unraced[i]["shown"], "paceLabel"));
    }
}

}  // namespace
