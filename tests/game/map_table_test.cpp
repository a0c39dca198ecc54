// The map table is the one list of maps: no other source spells a map out, so adding a map is
// adding its row. And a map's best, its high score and its run, is kept under the keys older
// builds read and wrote, so a player who moves between versions keeps it either way.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/store.h"
#include "game/maps.h"
#include "game/replay/best_run.h"
#include "game/replay/replay_code.h"
#include "game/scoring/score_label.h"
#include "support/bot.h"
#include "support/harness.h"

namespace {

using testing_support::Bot;
using testing_support::Harness;
using testing_support::TempDir;

const std::filesystem::path kRepository = std::filesystem::path(SNAKE_SOURCE_SCENES).parent_path();

// What a source would have to spell out to keep a list of maps of its own: each row's class,
// scene, names, stored key, menu operation and the classes its scene plays it with.
std::set<std::string> mapWords() {
    std::set<std::string> words;
    for (const auto& row : game::kMaps)
        for (const char* w : {row.className, row.scene, row.displayName, row.title, row.highScoreKey, row.menuOperation,
                              row.scoreClass, row.rainbowClass})
            if (*w) words.insert(w);
    return words;
}

// The map words that `text` holds as quoted text.
std::vector<std::string> quoted(const std::string& text, const std::set<std::string>& words) {
    std::vector<std::string> found;
    for (const auto& w : words)
        if (text.find('"' + w + '"') != std::string::npos || text.find('\'' + w + '\'') != std::string::npos)
            found.push_back(w);
    return found;
}

TEST(MapTable, NoSourceButTheTableSpellsAMapOut) {
    const auto words = mapWords();
    // A list of the old kind is found: the map classes and names in a source of their own.
    const std::string list = std::string("kMaps[] = {\"") + game::kMaps[0].className + "\", \"" +
                             game::kMaps[1].className + "\"}; // shows '" + game::kMaps[1].displayName + "'";
    EXPECT_EQ(quoted(list, words).size(), 3u);

    std::vector<std::string> strays;
    int read = 0;
    for (const char* folder : {"src", "web"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kRepository / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".cxx" && ext != ".in" &&
                                             ext != ".js" && ext != ".mjs" && ext != ".html"))
                continue;
            ++read;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const auto& w : quoted(text.str(), words))
                strays.push_back(std::filesystem::relative(entry.path(), kRepository).string() + ": " + w);
        }
    }
    EXPECT_GT(read, 100) << "the sources were not found";
    EXPECT_TRUE(strays.empty()) << testing::PrintToString(strays);
}

nlohmann::json readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in);
}

std::unique_ptr<engine::JsonFileStore> openStore(const std::filesystem::path& file) {
    return std::make_unique<engine::JsonFileStore>(file, nullptr, game::acceptStoredValue,
                                                   game::replay::storedTextRule());
}

std::vector<std::filesystem::path> dirsFor(const game::MapRow& row) {
    const std::filesystem::path scenes = SNAKE_SOURCE_SCENES;
    if (!row.ads) return {scenes / "adfree", scenes};
    return {scenes};
}

TEST(MapTable, EveryMapsBestIsKeptUnderTheKeysOlderBuildsRead) {
    // The keys as every build before this one spelled them.
    struct Keys {
        const char* map;
        const char* score;
    };
    const Keys keys[] = {{"MapEasy", "HighScoreEasy"},
                         {"MapHard", "HighScoreHard"},
                         {"MapUltra", "HighScoreUltra"},
                         {"GameManager", "HighScore"}};
    ASSERT_EQ(std::size(keys), game::kMapCount);
    for (const auto& k : keys) {
        const auto& row = game::mapRow(k.map);
        const std::string classic = k.score, relaxed = classic + "Relaxed", run = std::string("bestRun.") + k.map;
        for (const bool relaxedRules : {false, true}) {
            SCOPED_TRACE(std::string(k.map) + (relaxedRules ? " relaxed" : " classic"));
            TempDir dir;
            const auto file = dir.path / "settings.json";
            // A file as an older build leaves it: low bests, so that one game beats the one it plays.
            std::ofstream(file) << nlohmann::json{
                {classic, 3},
                {relaxed, 2},
                {"relaxed", relaxedRules ? 1 : 0},
                {"firstGameHint", 1}}.dump();
            int score = 0;
            {
                Harness h(row.scene, 11, dirsFor(row), nullptr, openStore(file));
                h.run(1);
                EXPECT_EQ(h.trace()["labels"]["highScore"], relaxedRules ? "RELAXED BEST: 2" : "HIGH SCORE: 3");
                // A relaxed board waits for the first move; up is the way the snake heads anyway.
                h.frame(testing_support::key(engine::Key::Up));
                Bot bot(INT_MAX, 300);
                for (int f = 0; f < 100000 && !h.shown("gameOverScene"); ++f) h.frame(bot.next(h.map()));
                ASSERT_TRUE(h.shown("gameOverScene"));
                score = game::gameState(*h.e).replay.lastGame->score;
            }
            ASSERT_GT(score, 3) << "the game beats both bests";
            const auto stored = readFile(file);
            // Integers under the old keys, and the other rules' best untouched.
            EXPECT_EQ(stored[classic], relaxedRules ? 3 : score);
            EXPECT_EQ(stored[relaxed], relaxedRules ? score : 2);
            ASSERT_EQ(stored.contains(run), !relaxedRules) << "the relaxed rules keep no run";
            if (!relaxedRules) {
                // The run as a code an older build decodes: a run of this map with the score shown.
                ASSERT_TRUE(stored[run].is_string());
                const auto decoded = game::replay::decode(stored[run].get<std::string>());
                ASSERT_TRUE(decoded.replay.has_value()) << decoded.error;
                EXPECT_EQ(decoded.replay->map, k.map);
                EXPECT_EQ(decoded.replay->score, score);
            }
            // The next start reads both back: the menu shows the map's best under its name.
            if (row.menuMapType != 0 && !relaxedRules) {
                Harness menu("NewMainMenu", 11, dirsFor(row), nullptr, openStore(file));
                menu.run(1);
                const auto* label = menu.e->findByName("map" + std::to_string(row.menuMapType) + "Best");
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->visual->text, "BEST " + std::to_string(score));
            }
        }
    }
}

}  // namespace
