// What a screen reader hears through the live region: the screen and the map chosen, the
// cards as they come up, the countdown, and the score while playing, at most every two seconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using engine::Key;
using nlohmann::json;
using testing_support::Harness;
using testing_support::key;
using testing_support::press;

struct Said {
    double at;
    std::string text;
};

// Runs `frames` frames with nothing pressed and gives every line announced on the way.
std::vector<Said> listen(Harness& h, int frames) {
    std::vector<Said> out;
    for (int i = 0; i < frames; ++i) {
        h.run(1);
        const json t = h.trace();
        for (const auto& line : t["announce"]) out.push_back({t["realTime"].get<double>(), line.get<std::string>()});
    }
    return out;
}

std::vector<std::string> texts(const std::vector<Said>& said) {
    std::vector<std::string> out;
    for (const auto& s : said) out.push_back(s.text);
    return out;
}

TEST(AnnounceTest, TheScreenAndTheMapChosenAreSaid) {
    struct Case {
        const char* scene;
        std::vector<std::string> first;  // the first frame's lines
    };
    for (const Case& c : {Case{"NewMainMenu", {"Main menu", "EASY selected"}}, Case{"SettingsScene", {"Settings"}},
                          Case{"LeaderboardScene", {"Leaderboard"}}, Case{"MapEasy", {"Easy map"}},
                          Case{"MapHard", {"Hard map"}}, Case{"PlayinScene", {"Ultra map"}}}) {
        SCOPED_TRACE(c.scene);
        Harness h(c.scene);
        h.run(1);
        EXPECT_EQ(h.trace()["announce"], json(c.first));
        // Nothing is said again while nothing changes.
        EXPECT_TRUE(texts(listen(h, 30)).empty());
    }
    Harness h("NewMainMenu");
    h.run(1);
    h.frame(press("map3"));
    EXPECT_EQ(h.trace()["announce"], json({"ULTRA selected"}));
    // The menu's PLAY leads to the map, which says its name.
    h.frame(press("playButton"));
    std::vector<std::string> heard = texts(listen(h, 90));
    EXPECT_EQ(heard, std::vector<std::string>{"Ultra map"});
}

TEST(AnnounceTest, ThePauseCardTheCountdownAndTheGameOverCardAreSaid) {
    Harness h("MapHard", 5);
    h.runSeconds(0.2);
    h.frame(key(Key::Escape));
    std::vector<std::string> paused;
    const json pausing = h.trace();
    for (const auto& line : pausing["announce"]) paused.push_back(line);
    for (const auto& line : texts(listen(h, 5))) paused.push_back(line);
    EXPECT_EQ(paused, std::vector<std::string>{"PAUSED"});
    h.frame(press("resumeButton"));
    // The fade, then 3, 2, 1 a second apart, then play.
    const auto countdown = listen(h, 60 * 5);
    ASSERT_GE(countdown.size(), 3u);
    EXPECT_EQ(texts(countdown), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_NEAR(countdown[1].at - countdown[0].at, 1.0, 0.02);
    // Heading up from the middle through the rainbow fruit of the game's first seconds, the
    // snake leaves the board: the card says what it shows, the record's ribbon too.
    const auto over = listen(h, 60 * 4);
    ASSERT_FALSE(over.empty());
    EXPECT_EQ(over.back().text, "GAME OVER. SCORE. 12. BEST 12. NEW BEST");
}

}  // namespace
