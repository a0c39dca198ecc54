// A replay as the player meets it: its tag says whose run it is while it plays, LEAVE from any
// replay (over or alive at its end, playing at any speed or paused) returns to a card whose
// buttons, keys, taps and banner all work, and that card names the run's score and the viewer's
// own best apart.
#include <gtest/gtest.h>

#include <climits>

#include "game/replay/best_run.h"
#include "support/bot.h"
#include "support/harness.h"
#include "support/recording_drawer.h"

namespace {

using namespace testing_support;

// A tap on the middle of a shown object, where a finger would land.
engine::FrameInput tapOn(const Harness& h, const std::string& name) {
    const auto* o = h.e->findByName(name);
    EXPECT_TRUE(o && o->activeInHierarchy()) << name << " is not on screen";
    if (!o) return {};
    const engine::Rect r = h.e->canvasRect(*o);
    return tap(r.x + r.w / 2, r.y + r.h / 2);
}

std::string textOf(const Harness& h, const std::string& name) {
    const auto* o = h.e->findByName(name);
    return o && o->visual ? o->visual->text : "";
}

// Plays Hard with the bot until the card is up; the game it recorded.
game::replay::Replay playHardToTheCard(Harness& h) {
    Bot bot(INT_MAX, 300);
    for (int f = 0; f < 100000 && !h.shown("gameOverScene"); ++f) h.frame(bot.next(h.map()));
    EXPECT_TRUE(h.shown("gameOverScene"));
    return h.map().record();
}

// A run left before its end: Easy's first seconds, its snake still alive when its moves run out.
game::replay::Replay runEndingAlive() {
    Harness h("MapEasy", 5);
    h.run(20);
    h.frame(key(engine::Key::Left));
    h.run(40);
    h.frame(key(engine::Key::Up));
    h.run(240);
    EXPECT_TRUE(h.map().isAlive());
    EXPECT_FALSE(h.map().gameIsOver());
    auto r = h.map().record();
    EXPECT_GT(r.steps.size(), 5u);
    return r;
}

// Opens a run as a link does: the map's scene starts on it.
void openShared(Harness& h, game::replay::Replay r) {
    h.run(1);  // whatever was on screen has started, and takes no replay meant for the next
    const std::string scene = game::replay::sceneOfMap(r.map);
    game::gameState(*h.e).replay.pending = game::replay::Playback{std::move(r), false, true};
    h.e->loadScene(scene);
    h.run(2);
}

// Where the banner's PLAY pill is drawn.
std::optional<engine::Vec2f> bannerPill(const Harness& h) {
    RecordingDrawer d;
    h.e->draw(d);
    for (std::size_t i = 0; i < d.texts.size(); ++i)
        if (d.texts[i] == "PLAY" && d.textAt[i].y > 1168) return d.textAt[i];
    return std::nullopt;
}

enum class Kind { Over, AliveAtEnd };
enum class State { Speed1, Speed2, Speed4, Paused };
// How the player leaves the card: each must do what it says.
enum class Way { TapPlayAgain, EnterKey, EscapeKey, TapBanner, TapWatch };

struct Case {
    Kind kind;
    State state;
    Way way;
};

const char* nameOf(Way w) {
    switch (w) {
        case Way::TapPlayAgain:
            return "tap PLAY AGAIN";
        case Way::EnterKey:
            return "Enter";
        case Way::EscapeKey:
            return "Escape";
        case Way::TapBanner:
            return "tap the banner";
        case Way::TapWatch:
            return "tap WATCH";
    }
    return "";
}

// Starts the replay of `kind` and brings it into `state` part way through.
void startReplay(Harness& h, Kind kind, State state) {
    if (kind == Kind::Over) {
        playHardToTheCard(h);
        h.frame(tapOn(h, "watchButton"));
        h.run(61);
    } else {
        openShared(h, runEndingAlive());
    }
    ASSERT_TRUE(h.map().playingBack());
    ASSERT_TRUE(h.shown("replayBar"));
    const int taps = state == State::Speed2 ? 1 : state == State::Speed4 ? 2 : 0;
    for (int i = 0; i < taps; ++i) h.frame(tapOn(h, "replaySpeedButton"));
    if (state == State::Paused) h.frame(tapOn(h, "replayPauseButton"));
    h.run(20);
    ASSERT_FALSE(h.map().gameIsOver()) << "the replay ended before it was left";
    ASSERT_TRUE(h.shown("replayBar"));
}

TEST(ReplayCard, LeavingAnyReplayReturnsToACardWhoseEveryControlWorks) {
    std::vector<Case> cases;
    const Way ways[] = {Way::TapPlayAgain, Way::EnterKey, Way::EscapeKey, Way::TapBanner, Way::TapWatch};
    int w = 0;
    for (const Kind kind : {Kind::Over, Kind::AliveAtEnd})
        for (const State state : {State::Speed1, State::Speed2, State::Speed4, State::Paused})
            cases.push_back({kind, state, ways[w++ % 5]});
    // Every way out from both kinds of card, at least once.
    cases.push_back({Kind::AliveAtEnd, State::Speed1, Way::TapBanner});
    cases.push_back({Kind::Over, State::Paused, Way::TapWatch});
    for (const Case& c : cases) {
        const std::string label = std::string(c.kind == Kind::Over ? "over" : "alive at its end") + ", state " +
                                  std::to_string(static_cast<int>(c.state)) + ", " + nameOf(c.way);
        SCOPED_TRACE(label);
        Harness h("MapHard", 31);
        startReplay(h, c.kind, c.state);
        if (HasFatalFailure()) return;
        const std::string mapScene = h.trace()["scene"];
        h.frame(tapOn(h, "replayLeaveButton"));
        h.run(61 + 61);
        ASSERT_TRUE(h.shown("gameOverScene"));
        EXPECT_FALSE(h.shown("replayBar"));
        EXPECT_EQ(textOf(h, "gameOverTitle"), c.kind == Kind::Over ? "GAME OVER" : "REPLAY ENDED");
        EXPECT_EQ(h.map().gameIsOver(), c.kind == Kind::Over) << "the card shows the run as it ended";
        const long stepsAtEnd = h.map().stepsTaken();
        h.run(30);
        EXPECT_EQ(h.map().stepsTaken(), stepsAtEnd) << "nothing moves behind the card";

        const auto pill = bannerPill(h);
        switch (c.way) {
            case Way::TapPlayAgain:
                h.frame(tapOn(h, "restartButton"));
                break;
            case Way::EnterKey:
                h.frame(key(engine::Key::Enter));
                break;
            case Way::EscapeKey:
                h.frame(key(engine::Key::Escape));
                break;
            case Way::TapBanner:
                ASSERT_TRUE(pill.has_value());
                h.frame(tap(pill->x, pill->y));
                break;
            case Way::TapWatch:
                h.frame(tapOn(h, "watchButton"));
                break;
        }
        h.run(70);
        const std::string scene = h.trace()["scene"];
        switch (c.way) {
            case Way::TapPlayAgain:
            case Way::EnterKey:
                // PLAY AGAIN (PLAY THIS MAP on a shared run's card) has the focus: a new game.
                EXPECT_EQ(scene, mapScene);
                EXPECT_FALSE(h.map().playingBack());
                EXPECT_GT(h.map().stepsTaken(), 0);
                break;
            case Way::EscapeKey:
                EXPECT_EQ(scene, "NewMainMenu");
                break;
            case Way::TapBanner:
                EXPECT_NE(scene, mapScene) << "the banner's map did not load";
                EXPECT_NE(scene, "NewMainMenu");
                break;
            case Way::TapWatch:
                EXPECT_EQ(scene, mapScene);
                EXPECT_TRUE(h.map().playingBack());
                EXPECT_TRUE(h.shown("replayBar"));
                EXPECT_LT(h.map().stepsTaken(), stepsAtEnd) << "WATCH plays the run from its start";
                break;
        }
    }
}

TEST(ReplayCard, ARunWhoseMovesRunOutAliveOpensItsCardAtEverySpeed) {
    // Played to its end rather than left: at each speed, and SKIP from a pause.
    const auto run = runEndingAlive();
    for (const int speedTaps : {0, 1, 2, -1}) {
        SCOPED_TRACE(speedTaps);
        Harness h("MapHard", 3);
        openShared(h, run);
        if (speedTaps < 0) {
            h.frame(tapOn(h, "replayPauseButton"));
            h.frame(tapOn(h, "replaySkipButton"));
        } else {
            for (int i = 0; i < speedTaps; ++i) h.frame(tapOn(h, "replaySpeedButton"));
        }
        for (int f = 0; f < 1200 && !h.shown("gameOverScene"); ++f) h.run(1);
        ASSERT_TRUE(h.shown("gameOverScene"));
        EXPECT_EQ(h.map().stepsTaken(), static_cast<long>(run.steps.size()));
        EXPECT_FALSE(h.shown("replayBar"));
        EXPECT_EQ(h.e->timeScale(), 0);
        // The app's leaving and coming back leaves the card as it is, and the keyboard's focus
        // is on its first button, not on the bar gone with the run: Enter plays the map.
        h.frame(lifecycle(engine::Lifecycle::FocusLost));
        h.frame(lifecycle(engine::Lifecycle::FocusGained));
        EXPECT_TRUE(h.shown("gameOverScene"));
        EXPECT_FALSE(h.shown("pausedMenu"));
        EXPECT_EQ(h.e->timeScale(), 0);
        EXPECT_EQ(h.trace()["focus"], "restartButton");
        h.frame(key(engine::Key::Enter));
        h.run(70);
        EXPECT_FALSE(h.map().playingBack());
        EXPECT_EQ(textOf(h, "restartButton"), "PLAY AGAIN");
    }
}

TEST(ReplayCard, WhileAReplayPlaysEscapeLeavesItAndTheBannerLoadsItsMap) {
    struct Exit {
        const char* how;
        bool banner;
    };
    for (const Exit exit : {Exit{"Escape", false}, Exit{"banner", true}}) {
        SCOPED_TRACE(exit.how);
        Harness h("MapHard", 8);
        openShared(h, runEndingAlive());
        // Time for the banner to load.
        h.run(150);
        ASSERT_TRUE(h.shown("replayBar"));
        const auto pill = bannerPill(h);
        ASSERT_TRUE(pill.has_value() || !exit.banner);
        h.frame(exit.banner ? tap(pill->x, pill->y) : key(engine::Key::Escape));
        h.run(61 + 61);
        const std::string scene = h.trace()["scene"];
        if (exit.banner) {
            EXPECT_NE(scene, "MapEasy") << "the banner's map, not the replay's";
            EXPECT_FALSE(h.map().playingBack());
        } else {
            EXPECT_EQ(scene, "MapEasy");
            EXPECT_TRUE(h.shown("gameOverScene"));
        }
    }
}

TEST(ReplayCard, TheTagSaysWhoseRunAndTheCardNamesTheRunsScoreAndTheViewersBest) {
    // A run of some other player, played on an engine of its own, and one of this viewer's from
    // before, kept as the map's best run.
    Harness other("MapHard", 41);
    const auto theirs = playHardToTheCard(other);
    Harness earlier("MapHard", 43);
    const auto best = playHardToTheCard(earlier);
    // The shared run scores more than the viewer's best, so a card that took its score for
    // the viewer's best would show.
    constexpr int kViewersBest = 3;
    ASSERT_GT(theirs.score, kViewersBest);

    struct Open {
        const char* button;  // on the viewer's own card; none: the other player's link
        const char* tag;
    };
    for (const Open o : {Open{"watchButton", "REPLAY: THIS GAME"}, Open{"watchBestButton", "REPLAY: YOUR BEST"},
                         Open{nullptr, "REPLAY: A SHARED RUN"}}) {
        SCOPED_TRACE(o.tag);
        Harness h("MapHard", 42);
        int score = theirs.score;
        if (o.button) {
            ASSERT_TRUE(game::replay::keepIfBest(*h.store, best, game::replay::encode(best)));
            h.e->loadScene("MapHard");
            h.run(2);
            const auto mine = playHardToTheCard(h);
            ASSERT_LT(mine.score, best.score) << "the stored best must stay the best for WATCH BEST";
            EXPECT_EQ(textOf(h, "finalScoreCaption"), "SCORE");
            EXPECT_EQ(textOf(h, "finalBest"), "BEST " + std::to_string(h.store->get("HighScoreHard", 10)))
                << "a game's own card";
            score = std::string(o.button) == "watchButton" ? mine.score : best.score;
        } else {
            h.store->set("HighScoreHard", kViewersBest);
        }
        // The viewer's best, as the top bar shows it.
        const int viewersBest = h.store->get("HighScoreHard", 10);

        bool heard = false;
        if (o.button) {
            h.frame(tapOn(h, o.button));
            for (int f = 0; f < 61; ++f, heard = heard || has(h.e->announced(), o.tag)) h.run(1);
        } else {
            h.run(1);
            const std::string scene = game::replay::sceneOfMap(theirs.map);
            game::gameState(*h.e).replay.pending = game::replay::Playback{theirs, false, true};
            h.e->loadScene(scene);
            for (int f = 0; f < 3; ++f, heard = heard || has(h.e->announced(), o.tag)) h.run(1);
        }
        ASSERT_TRUE(h.map().playingBack());
        ASSERT_TRUE(h.shown("replayTag"));
        EXPECT_EQ(textOf(h, "replayTag"), o.tag);
        EXPECT_TRUE(heard) << "a screen reader hears whose run it is";
        EXPECT_EQ(textOf(h, "highScoreLabel"), "HIGH SCORE: " + std::to_string(viewersBest));
        h.frame(tapOn(h, "replaySkipButton"));
        h.run(61);
        ASSERT_TRUE(h.shown("gameOverScene"));
        EXPECT_FALSE(h.shown("replayTag"));
        EXPECT_EQ(textOf(h, "finalScoreCaption"), "RUN SCORE");
        EXPECT_EQ(textOf(h, "finalScore"), std::to_string(score));
        EXPECT_EQ(textOf(h, "finalBest"), "YOUR BEST " + std::to_string(viewersBest));
        EXPECT_EQ(textOf(h, "highScoreLabel"), "HIGH SCORE: " + std::to_string(viewersBest));
        EXPECT_FALSE(h.shown("newBest"));
    }
}

}  // namespace
