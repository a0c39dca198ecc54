/*
 * Plays whole maps through the Harness, one frame at a time, and checks how a game pauses, fades,
 * counts down, ends, restarts and leaves for the menu. Input arrives as named button presses,
 * canvas taps, keys or lifecycle events; some tests call the map directly to force a death.
 * Results are read from the live engine or from the JSON trace taken after a frame. Timing is
 * asserted in exact frame counts at sixty a second: the fade lasts 60 and the countdown 180. A
 * count starts after the frame that carried the press, so extra frames between a press and its
 * check shift the expected number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game/scoring/score_label.h"
#include "support/harness.h"

namespace {

using engine::Key;
using engine::Lifecycle;
using testing_support::Harness;
using testing_support::press;
using testing_support::tap;

// The buttons' centres on the 720 x 1280 canvas, as the trace's rectangles give them.
constexpr float kPauseX = 360, kPauseY = 58;
// These taps go through hit testing at fixed canvas points, unlike press, which takes a button by
// name. If a scene's layout moves a button, the coordinates here have to follow.
constexpr float kResumeX = 360, kResumeY = 610;
constexpr float kMenuX = 360, kMenuY = 730;  // MAIN MENU on the paused card

// PlayinScene exists in both editions under one name, so this list of folders, and not the scene
// name, decides which edition a test plays.
const std::vector<std::filesystem::path> kAdFree = {std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree",
                                                    SNAKE_SOURCE_SCENES};

// Frames until `done` holds, at most `limit`.
int framesUntil(Harness& h, const std::function<bool()>& done, int limit = 600) {
    // A frame is run before the first check, so the result is at least 1 even if the condition
    // held on entry. A result of 60 means that it was false after each of the 59 frames before.
    for (int f = 1; f <= limit; ++f) {
        h.run(1);
        if (done()) return f;
    }
    // No frame count can be negative, so a timeout cannot pass for a result; one test expects -1
    // to prove that nothing happens within the limit.
    return -1;
}

// Plays inputs by frame number (the first frame is 0, as in the trace) and keeps every frame's trace.
std::vector<nlohmann::json> play(Harness& h, const std::map<int, engine::FrameInput>& script, int frames) {
    std::vector<nlohmann::json> out;
    // Entry f of the result is the state after the input of frame f was handled, so a tap scripted
    // for frame 60 already shows its effect in entry 60. Numbers count from this call, so they
    // match the game's own frames only with a harness that has not run yet. Inputs scripted at or
    // past `frames` are not played.
    for (int f = 0; f < frames; ++f) {
        auto it = script.find(f);
        h.frame(it == script.end() ? engine::FrameInput{} : it->second);
        out.push_back(h.trace());
    }
    return out;
}

engine::FrameInput lifecycleOf(Lifecycle ev) { return testing_support::lifecycle(ev); }

// Answers for a recorded frame what Harness::shown answers for the present one, which is needed
// once play has run past the moment in question.
bool shownIn(const nlohmann::json& frame, const std::string& name) {
    return std::find(frame["shown"].begin(), frame["shown"].end(), name) != frame["shown"].end();
}

// Counts entries, not frames: two deaths in one step put the sound twice into the same frame's
// audio list and count as 2.
int gameOverSounds(const std::vector<nlohmann::json>& frames) {
    int n = 0;
    for (const auto& f : frames)
        for (const auto& a : f["audio"]) n += a == "gameOverSound:gameOver";
    return n;
}

// The countdown shown to the player is a copy placed directly under the canvas. Copies that have
// hidden themselves are still counted, since only destroyed ones are left out; visibility has to
// be checked through the visual. The pointers are borrowed from the scene and must not be used
// after another scene loads.
std::vector<engine::GameObject*> countdownCopies(Harness& h) {
    std::vector<engine::GameObject*> out;
    for (const auto& c : h.e->findWithTag("Canvas")->children())
        if (c->isCopy && !c->destroyed) out.push_back(c.get());
    return out;
}

// Follows one resume through its whole course: 60 frames of cover, then 180 of countdown, four
// seconds in all before time runs again.
TEST(FlowTest, PauseThenResumeFadesCountsDownAndPlaysAfterFourSeconds) {
    Harness h("MapEasy");
    h.run(10);
    h.frame(press("pauseButton"));
    EXPECT_EQ(h.e->timeScale(), 0.0);
    EXPECT_TRUE(h.shown("pausedMenu"));
    EXPECT_TRUE(h.shown("madeByBrenk"));
    const auto head = h.map().head();
    h.runSeconds(2);
    EXPECT_EQ(h.map().head(), head) << "no step while paused";

    h.frame(press("resumeButton"));
    EXPECT_TRUE(h.shown("blackPanel"));
    // The cover and the paused card must go in the same frame in which the countdown copy appears,
    // so the checks below run with no frame in between.
    EXPECT_EQ(framesUntil(h, [&] { return !h.shown("blackPanel"); }), 60);
    EXPECT_FALSE(h.shown("pausedMenu"));
    EXPECT_FALSE(h.shown("pauseButton"));
    auto copies = countdownCopies(h);
    ASSERT_EQ(copies.size(), 1u);
    // On the board (rows 150 to 850 of the design canvas), clear of the head's mark.
    EXPECT_EQ(copies[0]->position().x, 360);
    EXPECT_GT(copies[0]->position().y, 150 + 130);
    EXPECT_LT(copies[0]->position().y, 850 - 129);
    EXPECT_EQ(copies[0]->position().z, 100);
    EXPECT_EQ(copies[0]->visual->text, "3");
    EXPECT_EQ(framesUntil(h, [&] { return h.e->timeScale() == 1.0; }), 180);
    EXPECT_TRUE(h.shown("pauseButton"));
    // Play returns before the copy is hidden, so the check allows two more frames. The copy found
    // earlier is still held by the canvas, which keeps this pointer usable.
    h.run(2);
    EXPECT_FALSE(copies[0]->visual->enabled) << "the countdown hides itself when it is over";
}

// Each press starts its own fade. Counted from the first resume, the second comes at frame 31, so
// the countdowns appear at frames 60 and 91.
TEST(FlowTest, ASecondResumeDuringTheFadeMakesASecondCountdownFromTheFirst) {
    Harness h("MapHard");
    h.run(5);
    h.frame(press("pauseButton"));
    h.frame(press("resumeButton"));
    h.run(30);
    h.frame(press("resumeButton"));
    h.run(30);
    ASSERT_EQ(countdownCopies(h).size(), 1u);
    h.run(30);
    EXPECT_EQ(countdownCopies(h).size(), 2u);
    // The first countdown ends at frame 60 + 180 = 240 after the first resume, and 91 frames have
    // passed by now, which leaves 149. The second countdown does not delay play.
    EXPECT_EQ(framesUntil(h, [&] { return h.e->timeScale() == 1.0; }), 180 - 31);
}

// There is no fade here, so the copy must exist right after the press frame and the whole wait is
// the 180 frames of the countdown. The copy sits at depth -2000 instead of 100.
TEST(FlowTest, AdFreeEditionResumesAtOnceWithItsCountdownBehind) {
    Harness h("PlayinScene", 7, kAdFree);
    h.run(5);
    h.frame(press("pauseButton"));
    h.frame(press("resumeButton"));
    EXPECT_FALSE(h.shown("blackPanel"));
    EXPECT_FALSE(h.shown("pausedMenu"));
    auto copies = countdownCopies(h);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->position().z, -2000);
    EXPECT_EQ(framesUntil(h, [&] { return h.e->timeScale() == 1.0; }), 180);
}

TEST(FlowTest, GameOverOpensThePanelAfterOneSecondAndCannotBeResumed) {
    Harness h("MapHard");
    h.run(5);
    // Puts the head on the deadly left column outside any frame, so the checks that follow see the
    // effect of the death before time moves on.
    h.map().MoveSnakeHead({0, 8});
    EXPECT_EQ(h.e->timeScale(), 0.0);
    EXPECT_FALSE(h.shown("pauseButton")) << "a dead snake cannot be paused back into play";
    EXPECT_EQ(framesUntil(h, [&] { return h.shown("gameOverScene"); }), 60);
    EXPECT_FALSE(h.shown("madeByBrenk"));
    // Whatever is pressed, the dead snake stays dead.
    h.e->pressButton(*h.e->findByName("pauseButton"));
    // Both buttons are triggered through the engine by object, since the pause button is hidden
    // and a tap could not reach it. The five seconds that follow outlast a full fade and
    // countdown, so a resume that slipped through would show as a time scale of 1.
    h.e->pressButton(*h.e->findByName("resumeButton"));
    h.runSeconds(5);
    EXPECT_EQ(h.e->timeScale(), 0.0);
    EXPECT_FALSE(h.shown("pausedMenu"));
    EXPECT_EQ(h.map().head(), (game::Vec2i{0, 8}));
}

// Each case loads its target exactly 60 frames after the press. The cases differ in the time scale
// at that moment: a restart still has the stopped 0 of the old game, while the way to the menu has
// already set it to 1.
TEST(FlowTest, RestartAndMainMenuLoadOneSecondAfterThePress) {
    struct Case {
        const char* scene;
        std::vector<std::filesystem::path> dirs;
        const char* button;
        const char* loads;
        double timeScaleOnLoad;
    };
    const std::vector<Case> cases = {
        {"MapEasy", {SNAKE_SOURCE_SCENES}, "restartButton", "MapEasy", 0},
        {"MapHard", {SNAKE_SOURCE_SCENES}, "restartButton", "MapHard", 0},
        {"PlayinScene", {SNAKE_SOURCE_SCENES}, "restartButton", "PlayinScene", 0},
        {"PlayinScene", kAdFree, "restartButton", "PlayinScene", 0},
        {"MapHard", {SNAKE_SOURCE_SCENES}, "mainMenuButton", "NewMainMenu", 1},
        {"MapEasy", {SNAKE_SOURCE_SCENES}, "pausedMenuButton", "NewMainMenu", 1},
    };
    for (const auto& c : cases) {
        Harness h(c.scene, 7, c.dirs);
        h.run(5);
        // A score left from the old game, to prove that loading MapEasy clears it. It is set in
        // every case but checked only where MapEasy is what loads.
        h.scoreValue("MapEasy") = 55;
        if (std::string(c.button) == "pausedMenuButton") {
            h.frame(press("pauseButton"));
        } else {
            h.map().gameOver();
            h.runSeconds(1);  // the panel with the button opens
        }
        h.frame(press(c.button));
        EXPECT_TRUE(h.shown("blackPanel"));
        // A restart loads a scene of the same name, so the name alone cannot reveal the load; the
        // cover being gone in the fresh scene does.
        const int frames = framesUntil(h, [&] { return h.trace()["scene"] != c.scene || !h.shown("blackPanel"); });
        EXPECT_EQ(frames, 60) << c.scene << " " << c.button;
        EXPECT_EQ(h.trace()["scene"], c.loads);
        EXPECT_EQ(h.e->timeScale(), c.timeScaleOnLoad) << c.button;
        h.run(1);
        EXPECT_EQ(h.e->timeScale(), 1.0) << "the new scene's start sets it";
        if (std::string(c.loads) == "MapEasy") {
            EXPECT_EQ(h.scoreValue("MapEasy"), 0);
        }
    }
}

// The four inputs must act alike: each pauses a running map, and none opens the paused card over a
// finished game.
TEST(FlowTest, LosingFocusOrEscapePausesAPlayingMapOnly) {
    struct Case {
        engine::FrameInput input;
        const char* what;
    };
    engine::FrameInput lost, background, escape = testing_support::key(Key::Escape),
                                         back = testing_support::key(Key::Back);
    lost.lifecycle.push_back(Lifecycle::FocusLost);
    background.lifecycle.push_back(Lifecycle::Background);
    for (const auto& c :
         {Case{lost, "focus lost"}, Case{background, "background"}, Case{escape, "escape"}, Case{back, "back"}}) {
        Harness h("MapEasy");
        h.run(10);
        h.frame(c.input);
        EXPECT_EQ(h.e->timeScale(), 0.0) << c.what;
        EXPECT_TRUE(h.shown("pausedMenu")) << c.what;
        engine::FrameInput gained;
        // Returning to the foreground is sent in the key cases too. Two seconds later time must
        // still stand, whatever caused the pause.
        gained.lifecycle.push_back(Lifecycle::Foreground);
        h.frame(gained);
        h.runSeconds(2);
        EXPECT_EQ(h.e->timeScale(), 0.0) << c.what << ": only resume and its countdown restart play";

        Harness over("MapEasy");
        over.run(10);
        over.map().gameOver();
        over.frame(c.input);
        EXPECT_FALSE(over.shown("pausedMenu")) << c.what << " after game over";
    }
}

// With resumes at frames 70 and 100, the fades end at 130 and 160 and the countdowns at 310 and
// 340. The fixed seed 1 makes the snake die between those last two, so the second countdown ends
// on a game that must not start again.
TEST(FlowTest, ACountdownLeftRunningBringsPlayBackNeitherAfterGameOverNorAfterAPause) {
    // Two taps on RESUME during the fade run two countdowns; the snake dies in the half second
    // between their ends.
    const std::map<int, engine::FrameInput> twoResumes = {
        {60, tap(kPauseX, kPauseY)}, {70, tap(kResumeX, kResumeY)}, {100, tap(kResumeX, kResumeY)}};
    Harness h("MapHard", 1);
    auto frames = play(h, twoResumes, 600);
    // Zero stands for no death found, and the lower bound below rejects it. Only the first frame
    // with the sound is kept.
    int over = 0;
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (over == 0 && gameOverSounds({frames[f]}) > 0) over = static_cast<int>(f);
    ASSERT_GT(over, 310) << "the first countdown ended at frame 310";
    ASSERT_LT(over, 340) << "the second ends at frame 340";
    EXPECT_EQ(gameOverSounds(frames), 1);
    // Runs well past frame 340, where the leftover countdown would set time going, bring back the
    // pause button and move the snake.
    for (std::size_t f = static_cast<std::size_t>(over); f < frames.size(); ++f) {
        ASSERT_EQ(frames[f]["timeScale"], 0.0) << "frame " << f;
        ASSERT_FALSE(shownIn(frames[f], "pauseButton")) << "frame " << f;
        ASSERT_EQ(frames[f]["map"]["snake"], frames[static_cast<std::size_t>(over)]["map"]["snake"]) << "frame " << f;
    }
    EXPECT_TRUE(shownIn(frames.back(), "gameOverScene"));

    // Paused by the pause button between the two ends, the game stays paused.
    auto pausedInTheGap = twoResumes;
    // Frame 315 lies after the first countdown's end and before the death seen above, as the same
    // seed plays the same game. That no game over sound follows confirms the pause came in time.
    pausedInTheGap[315] = tap(kPauseX, kPauseY);
    Harness p("MapHard", 1);
    frames = play(p, pausedInTheGap, 600);
    for (std::size_t f = 315; f < frames.size(); ++f) {
        ASSERT_EQ(frames[f]["timeScale"], 0.0) << "frame " << f;
        ASSERT_TRUE(shownIn(frames[f], "pausedMenu")) << "frame " << f;
    }
    EXPECT_EQ(gameOverSounds(frames), 0);
}

// Leaving must cancel the resume in progress, not merely suspend it: the paused card is back in
// the very frame of leaving, and coming back does not pick the countdown up again.
TEST(FlowTest, LeavingDuringTheFadeOrTheCountdownComesBackToThePausedMenu) {
    using testing_support::lifecycle;
    struct Leave {
        const char* what;
        engine::FrameInput away, thenAway, back;  // `thenAway` comes in the next frame
    };
    engine::FrameInput bothBack = lifecycle(Lifecycle::Foreground);
    bothBack.lifecycle.push_back(Lifecycle::FocusGained);
    const Leave leaves[] = {
        {"focus lost, then background", lifecycle(Lifecycle::FocusLost), lifecycle(Lifecycle::Background), bothBack},
        {"background", lifecycle(Lifecycle::Background), {}, lifecycle(Lifecycle::Foreground)},
        {"escape", testing_support::key(Key::Escape), {}, {}},
        {"back", testing_support::key(Key::Back), {}, {}},
    };
    // Paused at frame 20 and resumed at 30: the fade runs to frame 90, the countdown to 270.
    for (const int at : {50, 100})
        for (const auto& l : leaves) {
            const std::string what = std::string(l.what) + (at < 90 ? " during the fade" : " during the countdown");
            Harness h("MapHard", 1);
            // The return at frame 300 comes after frame 270, when the cancelled countdown would
            // have ended, so both its end and the return are covered by the 320 frames. An empty
            // `thenAway` or `back` plays as a frame without input.
            const auto frames = play(h,
                                     {{20, tap(kPauseX, kPauseY)},
                                      {30, tap(kResumeX, kResumeY)},
                                      {at, l.away},
                                      {at + 1, l.thenAway},
                                      {300, l.back}},
                                     320);
            for (std::size_t f = static_cast<std::size_t>(at); f < frames.size(); ++f) {
                const auto& t = frames[f];
                ASSERT_EQ(t["timeScale"], 0.0) << what << ", frame " << f;
                ASSERT_TRUE(shownIn(t, "pausedMenu")) << what << ", frame " << f;
                ASSERT_TRUE(shownIn(t, "pauseButton")) << what << ", frame " << f;
                ASSERT_FALSE(shownIn(t, "blackPanel")) << what << ", frame " << f;
                // Frame 20 is the frame of the pause, so the snake may not have made a single step
                // since then.
                ASSERT_EQ(t["map"]["snake"], frames[20]["map"]["snake"]) << what << ", frame " << f;
            }
            for (auto* c : countdownCopies(h)) EXPECT_FALSE(c->visual->enabled) << what << ": no countdown shows";
            // Back in the game, RESUME plays again four seconds later.
            EXPECT_EQ(framesUntil(
                          h, [&] { return h.e->timeScale() == 1.0; }, 10),
                      -1)
                << what;
            // A fresh resume takes the full 60 + 180 frames; nothing of the cancelled one shortens
            // it.
            h.frame(tap(kResumeX, kResumeY));
            EXPECT_EQ(framesUntil(h, [&] { return h.e->timeScale() == 1.0; }), 240) << what;
        }
}
TEST(FlowTest, EveryDeathOfOneStepHasItsGameOverEffectsButTheStateIsEnteredOnce) {
    // Hard's board is 17 cells wide: its corners are two deadly edges at once.
    struct Case {
        game::Vec2i target;
        int deaths;
    };
    const Case cases[] = {{{0, 6}, 1}, {{6, 0}, 1}, {{6, 17}, 1}, {{0, 0}, 2}, {{16, 0}, 2}, {{0, 17}, 2}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.target.x) + "," + std::to_string(c.target.y);
        Harness h("MapHard");
        h.run(5);
        // Calls the step directly, so the trace taken next holds the sounds and log lines of this
        // step alone. An edge cell such as (6, 0) gives one of each, the corner (0, 0) gives two.
        h.map().MoveSnakeHead(c.target);
        const auto t = h.trace();  // what this step did, before the next frame begins
        EXPECT_EQ(t["map"]["flow"], "over") << what;
        EXPECT_EQ(gameOverSounds({t}), c.deaths) << what << ": the sound starts once a death";
        EXPECT_EQ(t["log"].size(), static_cast<std::size_t>(c.deaths)) << what << ": one interstitial draw a death";
        EXPECT_EQ(h.e->timeScale(), 0.0) << what;
        // Two deaths in one step still open a single panel after the usual 60 frames; the second
        // neither restarts nor shortens the wait.
        EXPECT_EQ(framesUntil(h, [&] { return h.shown("gameOverScene"); }), 60) << what;
        EXPECT_FALSE(h.shown("madeByBrenk")) << what;
        EXPECT_EQ(h.trace()["map"]["flow"], "over") << what;
    }
}

TEST(FlowTest, TheFlowGoesThroughItsNamedStatesAsThePlayerTaps) {
    Harness h("MapEasy");
    auto state = [&] { return h.trace()["map"]["flow"].get<std::string>(); };
    h.run(10);
    EXPECT_EQ(state(), "playing");
    h.frame(tap(kPauseX, kPauseY));
    EXPECT_EQ(state(), "paused");
    // Going to the background from the paused card is a state of its own, and the foreground leads
    // back to the card, not into play.
    h.frame(lifecycleOf(Lifecycle::Background));
    EXPECT_EQ(state(), "setAside");
    h.frame(lifecycleOf(Lifecycle::Foreground));
    EXPECT_EQ(state(), "paused");
    h.frame(tap(kResumeX, kResumeY));
    EXPECT_EQ(state(), "fading");
    EXPECT_EQ(framesUntil(h, [&] { return state() == "countingDown"; }), 60);
    EXPECT_EQ(framesUntil(h, [&] { return state() == "playing"; }), 180);
    EXPECT_EQ(h.e->timeScale(), 1.0);
    h.frame(testing_support::key(Key::Escape));
    EXPECT_EQ(state(), "paused");
    h.frame(tap(kMenuX, kMenuY));
    EXPECT_EQ(state(), "leaving");
}

TEST(FlowTest, MainMenuDuringTheFadeKeepsTheCoverUpUntilTheMenuLoads) {
    // RESUME, then MAIN MENU half way through the fade: the fade is ended with the state it
    // belonged to, so no countdown comes up and the board never shows before the menu.
    Harness h("MapEasy");
    h.run(10);
    h.frame(tap(kPauseX, kPauseY));
    h.frame(tap(kResumeX, kResumeY));
    h.run(30);
    h.frame(tap(kMenuX, kMenuY));
    // The cover is checked before each frame is run, so the menu itself, which has none, is not
    // checked. The abandoned fade would have ended 29 frames after this tap, inside the loop, and
    // would show here as a countdown copy or a gap in the cover.
    for (int f = 0; f < 60 && h.trace()["scene"] == "MapEasy"; ++f) {
        ASSERT_TRUE(h.shown("blackPanel")) << "frame " << f;
        ASSERT_TRUE(countdownCopies(h).empty()) << "frame " << f;
        h.run(1);
    }
    EXPECT_EQ(h.trace()["scene"], "NewMainMenu");
}

}  // namespace

namespace {

// The banner has to outlive the scene that showed it when a map restarts, yet go away when the
// menu loads.
TEST(FlowTest, BannerShowsOnAdvertisedMapsOnlyAndStaysAcrossARestart) {
    Harness h("MapEasy");
    h.runSeconds(2);
    EXPECT_TRUE(h.trace()["banner"]);
    h.map().gameOver();
    h.runSeconds(1);
    h.frame(press("restartButton"));
    // The restart loads 60 frames after the press, so 70 frames cover the wait, the load and the
    // first frames of the new game.
    for (int f = 0; f < 70; ++f) {
        h.run(1);
        EXPECT_TRUE(h.trace()["banner"]) << "no gap between two games, frame " << f;
    }
    ASSERT_EQ(h.trace()["scene"], "MapEasy");
    h.map().gameOver();
    h.runSeconds(1);
    h.frame(press("mainMenuButton"));
    // A little more than the one second that the load takes, so the banner is judged in the menu
    // and not under the cover.
    h.runSeconds(1.2);
    EXPECT_EQ(h.trace()["scene"], "NewMainMenu");
    EXPECT_FALSE(h.trace()["banner"]) << "the menu has no banner";

    Harness adFree("PlayinScene", 7, kAdFree);
    adFree.runSeconds(2);
    EXPECT_FALSE(adFree.trace()["banner"]);
    EXPECT_TRUE(adFree.trace()["ads"].empty());
}

}  // namespace
