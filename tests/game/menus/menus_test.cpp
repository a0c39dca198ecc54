// The main menu, the settings screen and the menu's snake, through the headless engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/game_state.h"
#include "game/menus/first_game_hint.h"
#include "game/menus/main_snake.h"
#include "game/menus/map_select.h"
#include "game/menus/settings_screen.h"
#include "game/register.h"
#include "game/settings/switches.h"
#include "support/harness.h"

namespace {

using nlohmann::json;

// Counts writes, so that a test can tell "wrote the same value" from "wrote nothing".
class CountingStore : public engine::MemoryStore {
public:
    // Each call through the store interface is counted before it is passed on, even when the value
    // equals the one already held. A call qualified as MemoryStore::set skips this override and
    // leaves the count alone.
    void set(const std::string& key, std::int32_t value) override {
        ++writes;
        MemoryStore::set(key, value);
    }
    int writes = 0;
};

// A quarter second is exact in binary, so "one second later" is exactly four frames.
constexpr double kQuarter = 0.25;

// The shared harness with a counting store, the menus' own seed and no ad service, and frames
// of any length that hand back their trace.
struct Game : testing_support::Harness {
    // Hides the base's member of the same name, so that tests can read writes. The unchecked cast
    // in the constructor holds because counting() builds the very object that is handed to the
    // harness; passing another kind of store there would make it undefined.
    CountingStore* store;  // the harness's store, seen as what it is

    // The base is built first, so Harness::store is already set when the cast reads it, and
    // counting() has to be static because it runs before this object exists.
    explicit Game(const std::string& scene, const std::map<std::string, int>& stored = {})
        : Harness(scene, 1, {SNAKE_SOURCE_SCENES}, std::make_unique<engine::NullAdService>(), counting(stored)),
          store(static_cast<CountingStore*>(Harness::store)) {}

    // Advances the engine by dt and gives the trace of that same frame. It hides the harness's own
    // frame, so a Game takes the time step first and the input second.
    json frame(double dt = 1.0 / 60, engine::FrameInput in = {}) {
        e->frame(dt, in);
        return e->traceFrame();
    }
    // A press lasts for this one frame. The trace given back is that of the pressing frame, which
    // the tests use as the starting time of a load.
    json press(const std::string& button, double dt = 1.0 / 60) {
        engine::FrameInput in;
        in.presses.push_back(button);
        return frame(dt, in);
    }
    // The object must exist in the loaded scene and have a visual, as neither pointer is checked.
    // The tests compare the result by identity: the yellow material for a marked button, nullptr
    // for an unmarked one.
    engine::Material* materialOf(const std::string& name) const { return e->findByName(name)->visual->material; }
    // Looked up in the current scene at each call, so the pointer is not carried over from one
    // scene to the next.
    engine::Material* yellow() const { return e->scene().findMaterial("yellowButton"); }
    std::string scene() const { return e->scene().name; }

private:
    // Values put in without counting, as if a previous run had stored them.
    static std::unique_ptr<engine::MemoryStore> counting(const std::map<std::string, int>& stored) {
        auto s = std::make_unique<CountingStore>();
        // The qualified call bypasses the counting override, so writes is still 0 when the game
        // starts and a test can compare it with 0 directly.
        for (const auto& [k, v] : stored) s->MemoryStore::set(k, v);
        return s;
    }
};

// Runs quarter-second frames until the scene is no longer `from`; gives the frame that
// loaded the next one.
json frameThatLeaves(Game& g, const std::string& from) {
    json f;
    // Forty quarters bound the wait at ten seconds. If the scene never changes, the last frame
    // comes back still naming `from`, and the caller's check of the scene name fails instead of
    // the test hanging.
    for (int i = 0; i < 40; ++i) {
        f = g.frame(kQuarter);
        if (f["scene"] != from) break;
    }
    return f;
}

// Expects a whole frame trace, since the lookup of "shown" on a constant object needs the key to
// be there. A name that exists nowhere simply counts as not shown.
bool isShown(const json& frame, const std::string& name) {
    const auto& s = frame["shown"];
    return std::find(s.begin(), s.end(), name) != s.end();
}

// ---- Main menu ----

TEST(MenusTest, MenuStartsOnEasyWithThePanelHidden) {
    Game g("NewMainMenu");
    const json f = g.frame();
    // The first two lines are the ones a call of buttonSelect logs for map 1, so the starting
    // choice leaves the same log as a selection by hand, followed by "started".
    EXPECT_EQ(f["log"], json({"clicked", "1", "started"}));
    EXPECT_EQ(f["menu"]["mapType"], 1);
    EXPECT_EQ(f["menu"]["highlighted"], "map1");
    EXPECT_FALSE(isShown(f, "blackPanel"));
    EXPECT_EQ(g.materialOf("map1"), g.yellow());
    EXPECT_EQ(g.materialOf("map2"), nullptr);
    EXPECT_EQ(g.materialOf("map3"), nullptr);
}

struct SelectCase {
    // Empty leaves the starting choice, map 1. Arguments other than 1 and 2 end on map 3: the
    // cases try 0 and 4 as well as 3.
    std::vector<int> selections;  // arguments of buttonSelect, in order
    int mapType;
    std::string marked;
    std::string scene;  // loaded by play
    // At 0 game time stands still, so the load can come about only if its delay is counted in real
    // time.
    double timeScale;   // at the moment of play
};

TEST(MenusTest, SelectionMarksOneButtonAndPlayLoadsItOneRealSecondLater) {
    const std::vector<SelectCase> cases = {
        {{}, 1, "map1", "MapEasy", 1},         {{2}, 2, "map2", "MapHard", 1},
        {{2, 3}, 3, "map3", "PlayinScene", 1}, {{2, 3}, 3, "map3", "PlayinScene", 0},
        {{0}, 3, "map3", "PlayinScene", 1},    {{4}, 3, "map3", "PlayinScene", 0},
        {{3, 1}, 1, "map1", "MapEasy", 0},
    };
    // Each case gets a fresh game, so no selection, mark or time scale is left over from the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.selections) + " at time scale " + std::to_string(c.timeScale));
        Game g("NewMainMenu");
        g.frame(kQuarter);
        auto* menu = g.e->findObjectOfType<game::MapSelect>();
        for (int s : c.selections) {
            g.frame(kQuarter);  // a frame of its own, so the log holds this call's lines only
            menu->call("buttonSelect", s);
            // The trace is read again without advancing a frame, because the call was made from
            // outside one. The number logged is the map that results, not the argument:
            // buttonSelect with 0 logs 3.
            EXPECT_EQ(g.e->traceFrame()["log"], json({"clicked", std::to_string(menu->selectedMap())}));
        }
        EXPECT_EQ(menu->selectedMap(), c.mapType);
        // All three buttons are checked so that an old mark has to be gone: after selecting 2 and
        // then 3, map2 must be back to no material.
        for (const char* b : {"map1", "map2", "map3"})
            EXPECT_EQ(g.materialOf(b), b == c.marked ? g.yellow() : nullptr) << b;
        EXPECT_EQ(g.frame(kQuarter)["menu"]["highlighted"], c.marked);

        // Set as late as possible, after the selections, so that it is in force for the press and
        // the whole delay that follows.
        g.e->setTimeScale(c.timeScale);
        const json pressed = g.press("playButton", kQuarter);
        EXPECT_TRUE(isShown(pressed, "blackPanel"));
        const json loaded = frameThatLeaves(g, "NewMainMenu");
        // Exact equality works because all the frames of this game last a quarter: the load comes
        // four frames after the press, and 4 x 0.25 is exactly 1.
        EXPECT_EQ(loaded["realTime"].get<double>() - pressed["realTime"].get<double>(), 1.0);
        EXPECT_EQ(loaded["scene"], c.scene);
        // Play puts the time scale back to 1 even where it was 0 at the press, so the map does not
        // start frozen.
        EXPECT_EQ(loaded["timeScale"], 1.0);
    }
}

TEST(MenusTest, SettingsButtonLoadsTheSettingsWithoutTouchingTheTimeScale) {
    Game g("NewMainMenu");
    g.frame(kQuarter);
    g.e->setTimeScale(0);
    const json pressed = g.press("settings", kQuarter);
    // A second press starts a second, independent load; nothing cancels the first.
    g.press("settings", kQuarter);
    // Both loads are pending at once. The time below is still measured from the first press, so
    // the second one must not postpone the change of scene.
    EXPECT_EQ(g.e->findObjectOfType<game::MapSelect>()->runningTasks(), 2u);
    const json loaded = frameThatLeaves(g, "NewMainMenu");
    EXPECT_EQ(loaded["realTime"].get<double>() - pressed["realTime"].get<double>(), 1.0);
    EXPECT_EQ(loaded["scene"], "SettingsScene");
    // Unlike play, this way out leaves the time scale as it was, here the 0 set before the press.
    EXPECT_EQ(loaded["timeScale"], 0.0);
}

// ---- Settings screen ----

TEST(MenusTest, FirstRunMarksButtonsStoresZeroAndPlaysMusic) {
    Game g("SettingsScene");
    const json f = g.frame();
    // Opening the screen with an empty store selects the buttons and writes that choice, while the
    // mute setting stays absent until the music button is pressed.
    EXPECT_EQ(g.store->get("isController"), 0);
    EXPECT_FALSE(g.store->get("isMuted").has_value());
    EXPECT_EQ(g.materialOf("buttonsController"), g.yellow());
    EXPECT_EQ(g.materialOf("joystickController"), nullptr);
    EXPECT_EQ(g.e->findByName("music")->visual->picture, "musicOn");
    EXPECT_FALSE(g.e->audio().paused());
    EXPECT_EQ(f["settings"], json({{"controllerX", 0}, {"controller", false}, {"isMuted", false}}));
    EXPECT_FALSE(isShown(f, "blackPanel"));
}

TEST(MenusTest, ChoicesAreStoredTheMomentTheyAreMade) {
    Game g("SettingsScene");
    g.frame();
    g.press("joystickController");
    EXPECT_EQ(g.store->get("isController"), 1);
    // The stored number and the flag must move together: controllerX keeps the number itself, and
    // controller is true when it is 1.
    EXPECT_EQ(game::gameState(*g.e).steering.controllerX, 1);
    EXPECT_TRUE(game::gameState(*g.e).steering.controller);
    EXPECT_EQ(g.materialOf("joystickController"), g.yellow());
    EXPECT_EQ(g.materialOf("buttonsController"), nullptr);

    g.press("buttonsController");
    EXPECT_EQ(g.store->get("isController"), 0);
    EXPECT_FALSE(game::gameState(*g.e).steering.controller);
    EXPECT_EQ(g.materialOf("buttonsController"), g.yellow());

    struct Expect {
        int stored;
        bool paused;
        const char* picture;
    };
    // The order matters, as every press flips the state the last one left: with nothing stored the
    // first press mutes and stores 1, the second brings the music back and stores 0.
    for (const Expect& x : {Expect{1, true, "musicOff"}, Expect{0, false, "musicOn"}}) {
        const json f = g.press("music");
        EXPECT_EQ(g.store->get("isMuted"), x.stored);
        EXPECT_EQ(g.e->audio().paused(), x.paused);
        EXPECT_EQ(f["settings"]["isMuted"], x.paused);
        EXPECT_EQ(g.e->findByName("music")->visual->picture, x.picture);
    }
}

// What the store holds at the start, then what the screen and the game state must make of it. Two
// tests share these rows, one opening the settings screen and one only starting the program.
struct StoredCase {
    int isController;
    int isMuted;
    const char* marked;  // nullptr: neither option
    int controllerX;
    bool controller;
    bool muted;
};

const std::vector<StoredCase>& storedCases() {
    static const std::vector<StoredCase> cases = {
        {1, 1, "joystickController", 1, true, true},
        {0, 0, "buttonsController", 0, false, false},
        {0, 1, "buttonsController", 0, false, true},
        // Values the game never writes: the steering value is kept, the mute switch stays off.
        {7, 5, nullptr, 7, false, false},
    };
    return cases;
}

TEST(MenusTest, SettingsScreenRestoresTheStoredChoices) {
    for (const auto& c : storedCases()) {
        SCOPED_TRACE(std::to_string(c.isController) + "/" + std::to_string(c.isMuted));
        Game g("SettingsScene", {{"isController", c.isController}, {"isMuted", c.isMuted}});
        const json f = g.frame();
        // The null check comes first because comparing a string with a null pointer is undefined;
        // with no option marked, both buttons must have no material.
        for (const char* b : {"joystickController", "buttonsController"})
            EXPECT_EQ(g.materialOf(b), c.marked && std::string(b) == c.marked ? g.yellow() : nullptr) << b;
        EXPECT_EQ(f["settings"],
                  json({{"controllerX", c.controllerX}, {"controller", c.controller}, {"isMuted", c.muted}}));
        EXPECT_EQ(g.e->audio().paused(), c.muted);
        EXPECT_EQ(g.e->findByName("music")->visual->picture, c.muted ? "musicOff" : "musicOn");
        // Only a known steering value is chosen again, which writes it back unchanged.
        EXPECT_EQ(g.store->writes, c.marked ? 1 : 0);
        // The stored pair must come through the opening untouched, even 7 and 5, which are read
        // leniently but not corrected in the store.
        EXPECT_EQ(g.store->get("isController"), c.isController);
        EXPECT_EQ(g.store->get("isMuted"), c.isMuted);
    }
}

TEST(MenusTest, StoredChoicesApplyAtProgramStartWithoutWriting) {
    for (const auto& c : storedCases()) {
        SCOPED_TRACE(std::to_string(c.isController) + "/" + std::to_string(c.isMuted));
        // The program's assembly applies them before the first scene.
        Game g("NewMainMenu", {{"isController", c.isController}, {"isMuted", c.isMuted}});
        // No frame has been run yet, so these values can come only from the construction of the
        // game, not from a scene's start.
        EXPECT_EQ(game::gameState(*g.e).steering.controllerX, c.controllerX);
        EXPECT_EQ(game::gameState(*g.e).steering.controller, c.controller);
        EXPECT_EQ(g.e->audio().paused(), c.muted);
        EXPECT_EQ(g.store->writes, 0);
        // The whole map is compared, so an extra key written on the way would fail as well as a
        // changed value.
        EXPECT_EQ(g.store->values(),
                  (std::map<std::string, std::int32_t>{{"isController", c.isController}, {"isMuted", c.isMuted}}));
    }
    // Nothing stored: the arrow buttons and the music, and still nothing written.
    Game g("NewMainMenu");
    // Set against the default on purpose: with nothing stored, applyStoredChoices has to put the
    // flag back to false, not just leave it alone.
    game::gameState(*g.e).steering.controller = true;
    game::applyStoredChoices(*g.e);
    EXPECT_EQ(game::gameState(*g.e).steering.controllerX, 0);
    EXPECT_FALSE(game::gameState(*g.e).steering.controller);
    EXPECT_FALSE(g.e->audio().paused());
    EXPECT_TRUE(g.store->values().empty());
}

TEST(MenusTest, SaveOrBackReturnsToTheMenuOneRealSecondLaterOnce) {
    for (engine::Key key : {engine::Key::Escape, engine::Key::Back}) {
        Game g("SettingsScene");
        g.frame(kQuarter);
        g.e->setTimeScale(0);
        // The button and both keys arrive in one frame, and all three ask for the same return to
        // the menu.
        engine::FrameInput in;
        in.presses.push_back("saveMainButton");
        in.press(engine::Key::Escape);
        in.press(engine::Key::Back);
        const json pressed = g.frame(kQuarter, in);
        EXPECT_TRUE(isShown(pressed, "blackPanel"));
        // One load for the press, however many ways it came in.
        EXPECT_EQ(g.e->findObjectOfType<game::SettingsScreen>()->runningTasks(), 1u);
        engine::FrameInput keyOnly;
        keyOnly.press(key);
        // This frame comes a quarter second after the first press and starts a second load. The
        // scene still changes one second after the first press, so the later one neither replaces
        // nor delays it.
        g.frame(kQuarter, keyOnly);  // a later press is a press of its own
        EXPECT_EQ(g.e->findObjectOfType<game::SettingsScreen>()->runningTasks(), 2u);
        const json loaded = frameThatLeaves(g, "SettingsScene");
        EXPECT_EQ(loaded["realTime"].get<double>() - pressed["realTime"].get<double>(), 1.0);
        EXPECT_EQ(loaded["scene"], "NewMainMenu");
        EXPECT_EQ(loaded["timeScale"], 0.0);
    }
}

TEST(MenusTest, EverySwitchShowsItsStateAndIsStoredTheMomentItIsPressed) {
    for (const auto& row : game::kSwitches) {
        SCOPED_TRACE(row.label);
        // onValue is 0 or 1 and the off value is 1 - onValue. With onValue 0 and defaultValue 0
        // the switch starts on, and its first press stores 1.
        const bool byDefault = row.defaultValue == row.onValue;
        Game g("SettingsScene");
        json f = g.frame();
        // The scene's row carries the table's caption.
        EXPECT_EQ(g.e->findByName(std::string(row.button) + "Caption")->visual->text, row.label);
        // Opening the screen with an empty store already writes the steering choice, so the
        // presses are counted from here and not from zero.
        const int writesBefore = g.store->writes;
        // The first press has to leave the default and the second has to return to it; in the
        // other order the expectations would be one press out of step.
        for (const bool on : {!byDefault, byDefault}) {
            f = g.press(row.button);
            EXPECT_EQ(g.store->get(row.key), on ? row.onValue : 1 - row.onValue);
            EXPECT_EQ(f["switches"][row.key], on);
            EXPECT_EQ(g.materialOf(row.button), on ? g.yellow() : nullptr);
            // The music button shows its state by its picture, musicOn or musicOff, so no ON or
            // OFF text is looked for on it.
            if (row.id != game::Switch::Music) {
                EXPECT_EQ(g.e->findByName(std::string(row.button) + "State")->visual->text, on ? "ON" : "OFF");
            }
            // Only the pressed switch moved.
            for (const auto& other : game::kSwitches)
                if (other.id != row.id) {
                    // The store was empty, so the other switches must still stand at their
                    // defaults after both presses.
                    EXPECT_EQ(f["switches"][other.key], other.defaultValue == other.onValue) << other.label;
                }
        }
        EXPECT_EQ(g.store->writes - writesBefore, 2);

        // Stored values are shown when the screen opens again; one the game never stores reads
        // as the default.
        struct Reopen {
            int stored;
            bool on;
        };
        // The 7 is neither the on nor the off value, so the switch must fall back to its default,
        // whichever way that is.
        for (const Reopen& r : {Reopen{row.onValue, true}, Reopen{1 - row.onValue, false}, Reopen{7, byDefault}}) {
            Game again("SettingsScene", {{row.key, r.stored}});
            const json shown = again.frame();
            EXPECT_EQ(shown["switches"][row.key], r.on) << r.stored;
            EXPECT_EQ(again.materialOf(row.button), r.on ? again.yellow() : nullptr) << r.stored;
        }
    }
}

// Where the switches stand on the canvas, from the trace, as a touch script aims.
std::array<float, 4> buttonRect(const json& trace, const std::string& name) {
    // The rectangle is left, top, width and height, with y growing downwards, so top plus height
    // is the lower edge.
    for (const auto& b : trace["buttons"])
        if (b["name"] == name) return b["rect"].get<std::array<float, 4>>();
    // This records a failure but does not stop the test; the empty rectangle below just gives the
    // caller something to go on with.
    ADD_FAILURE() << name << " is not on screen";
    return {0, 0, 0, 0};
}

TEST(MenusTest, ATapInTheGapBetweenTwoSwitchesOrOnACaptionPressesTheNearestSwitch) {
    for (const auto& [w, h] : {std::pair{390, 844}, std::pair{360, 640}, std::pair{844, 390}}) {
        const std::string at = std::to_string(w) + "x" + std::to_string(h);
        Game g("SettingsScene");
        g.frame();
        engine::FrameInput turn;
        // The new shape is given together with a frame, and the rectangles are read from that
        // frame's trace, so the taps aim at the layout the screen has after turning.
        turn.canvas = engine::canvasForScreen(w, h);
        json f = g.frame(1.0 / 60, turn);
        // A tap acts as the finger lifts; one frame holds both.
        auto tapAt = [&](float x, float y) { return g.frame(1.0 / 60, testing_support::tap(x, y)); };
        // Exactly `key` turned over since `before`.
        auto onlyTurned = [&](const json& before, const json& after, const std::string& key, const std::string& what) {
            // Looks at the whole table, so a tap that turns the right switch and a neighbour too
            // fails, as does a tap that turns nothing.
            for (const auto& row : game::kSwitches)
                EXPECT_EQ(after["switches"][row.key] != before["switches"][row.key], row.key == key)
                    << at << ": " << what << ", " << row.key;
        };
        int pairs = 0;
        for (std::size_t i = 0; i + 1 < std::size(game::kSwitches); ++i) {
            const auto& upper = game::kSwitches[i];
            const auto& lower = game::kSwitches[i + 1];
            // The switches stand on two cards, one under the other upright and side by side held
            // sideways; the gaps are those between two switches of one card.
            if (g.e->findByName(upper.button)->parent() != g.e->findByName(lower.button)->parent()) continue;
            ++pairs;
            const auto a = buttonRect(f, upper.button), b = buttonRect(f, lower.button);
            // Needs a real gap: if the two switches touched or overlapped, the taps below would
            // land on a switch and prove nothing about the nearest one.
            ASSERT_GT(b[1], a[1] + a[3]) << at << ": no gap to fall in";
            // The gap's middle is halfway between the upper switch's lower edge and the lower
            // one's top. With edges at 140 and 152 it is 146, so a tap at 146.75 belongs to the
            // lower switch and one at 145.25 to the upper.
            const float x = a[0] + a[2] / 2, gap = (a[1] + a[3] + b[1]) / 2;
            // Each tap flips a switch, so the state to compare with is taken afresh before every
            // tap.
            json before = f;
            f = tapAt(x, gap + 0.75f);
            onlyTurned(before, f, lower.key, std::string("just below the gap's middle under ") + upper.label);
            before = f;
            f = tapAt(x, gap - 0.75f);
            onlyTurned(before, f, upper.key, std::string("just above the gap's middle under ") + upper.label);
            // On its caption, far left of the switch, in the same row.
            before = f;
            // The tap takes its x from the caption and its y from the middle of the switch, so it
            // stays in the row however tall the caption is.
            const auto caption = g.e->canvasRect(*g.e->findByName(std::string(lower.button) + "Caption"));
            f = tapAt(caption.x + 4, b[1] + b[3] / 2);
            onlyTurned(before, f, lower.key, std::string("on the caption ") + lower.label);
        }
        // A card with k switches has k - 1 neighbouring pairs, so two cards together have two
        // fewer pairs than switches: cards of 3 and 3 would give 4. This also catches a loop that
        // skipped every pair.
        EXPECT_EQ(pairs, static_cast<int>(std::size(game::kSwitches)) - 2)
            << at << ": every switch but two has one under it";
    }
}

TEST(MenusTest, TheMenuShowsEachMapsBestUnderItsName) {
    struct Case {
        const char* what;
        std::map<std::string, int> stored;
        const char* easy;
        const char* hard;
        const char* ultra;
    };
    // What a map's play screen calls its HIGH SCORE: 10 where nothing is stored yet.
    const Case cases[] = {
        {"nothing stored", {}, "BEST 10", "BEST 10", "BEST 10"},
        {"each map its own",
         {{"HighScoreEasy", 112}, {"HighScoreHard", 0}, {"HighScoreUltra", 4321}},
         "BEST 112",
         "BEST 0",
         "BEST 4321"},
        {"another map's key is not Easy's", {{"HighScore", 77}}, "BEST 10", "BEST 10", "BEST 10"},
    };
    for (const auto& c : cases) {
        Game g("NewMainMenu", c.stored);
        g.frame();
        EXPECT_EQ(g.e->findByName("map1Best")->visual->text, c.easy) << c.what;
        EXPECT_EQ(g.e->findByName("map2Best")->visual->text, c.hard) << c.what;
        EXPECT_EQ(g.e->findByName("map3Best")->visual->text, c.ultra) << c.what;
    }
    // A better game on Hard shows on the menu it returns to.
    Game g("MapHard", {{"HighScoreHard", 3}});
    g.frame();
    // Put above the stored best of 3 so that the game ends with a new record. The label is
    // compared exactly, so the unsteered snake must end its game with the score still at 9.
    game::gameState(*g.e).of(game::mapRow("MapHard")).scoreValue = 9;
    // Nothing steers the snake, and it has up to 600 frames, ten seconds, to die. The assertion
    // after the loop tells a death from a loop that ran out.
    for (int f = 0; f < 600 && !g.map().gameIsOver(); ++f) g.frame();
    ASSERT_TRUE(g.map().gameIsOver());
    // The card with the menu button comes up some time after the death, so the press waits for it,
    // for two seconds at most.
    for (int f = 0; f < 120 && !g.shown("gameOverScene"); ++f) g.frame();
    g.press("mainMenuButton");
    frameThatLeaves(g, "MapHard");
    g.frame();
    ASSERT_EQ(g.scene(), "NewMainMenu");
    EXPECT_EQ(g.e->findByName("map2Best")->visual->text, "BEST 9");
}

TEST(MenusTest, ANewPlayersFirstGameOpensWithANoteThatLeavesByItselfAndChangesNoRule) {
    struct Case {
        const char* what;
        std::map<std::string, int> stored;
        bool shown;
    };
    // Two separate things hide the note: its own key, and a best score stored for any map, here
    // one for a map other than the one played.
    const Case cases[] = {
        {"a new player", {}, true},
        {"the note seen before", {{"firstGameHint", 1}}, false},
        {"a best kept on another map", {{"HighScoreUltra", 5}}, false},
    };
    for (const auto& c : cases) {
        Game g("MapEasy", c.stored);
        g.frame();
        EXPECT_EQ(g.shown("firstGameHintCard"), c.shown) << c.what;
        if (!c.shown) continue;
        // Stored in the note's first frame and not when it leaves, so a game broken off early
        // still counts as having shown it.
        EXPECT_EQ(g.store->get("firstGameHint"), 1) << "shown once";
        // Still there a moment before its time, gone after, on its own.
        const int frames = static_cast<int>(game::FirstGameHint::kSeconds * 60);
        // Counting starts at 2 because one frame has run already. If frames were 240, the note
        // would be checked after 237 frames and again, six later, after 243, leaving three frames
        // of tolerance on either side.
        for (int f = 2; f < frames - 2; ++f) g.frame();
        EXPECT_TRUE(g.shown("firstGameHintCard")) << c.what;
        for (int f = 0; f < 6; ++f) g.frame();
        EXPECT_FALSE(g.shown("firstGameHintCard")) << c.what;
    }
    // What kills, as each map has it.
    for (const auto& [scene, danger] : {std::pair{"MapEasy", "EDGES WRAP: ONLY BITING YOUR TAIL KILLS"},
                                        std::pair{"MapHard", "THE RED EDGES AND YOUR TAIL KILL"},
                                        std::pair{"PlayinScene", "RED EDGES, WALLS AND YOUR TAIL KILL"}}) {
        Game g(scene);
        g.frame();
        ASSERT_TRUE(g.shown("firstGameHintCard")) << scene;
        EXPECT_EQ(g.e->findByName("hintDanger")->visual->text, danger);
        EXPECT_EQ(g.e->findByName("hintControls")->visual->text, "TAP THE ARROWS OR SWIPE TO STEER");
    }
    {
        Game g("MapEasy");
        // Set after the constructor has applied the stored choices and before the first frame, so
        // the note must take its wording from the steering in force when it comes up.
        game::gameState(*g.e).steering.controllerX = 1;  // the joystick, as chosen on the settings screen
        g.frame();
        EXPECT_EQ(g.e->findByName("hintControls")->visual->text, "DRAG THE JOYSTICK OR SWIPE TO STEER");
    }
    // A second game of the same player shows no note.
    {
        Game g("MapHard");
        g.frame();
        ASSERT_TRUE(g.shown("firstGameHintCard"));
        for (int f = 0; f < 600 && !g.shown("gameOverScene"); ++f) g.frame();
        g.press("restartButton");
        frameThatLeaves(g, "MapHard");
        g.frame();
        g.frame();
        // Shows that a game is being played again; otherwise the missing note could just mean that
        // the finished game was still on screen.
        EXPECT_TRUE(g.map().isAlive()) << "a new game";
        EXPECT_FALSE(g.shown("firstGameHintCard")) << "the second game";
    }
    // The game under the note is the game without it, step for step, to the same replay.
    Game with("MapHard"), without("MapHard", {{"firstGameHint", 1}});
    for (int f = 0; f < 1200; ++f) {
        // Both games have the same seed and get the same input, so the note is what differs
        // between them. Turns come every 25 frames: Left at 20, Right at 45, Up at 70, Right at
        // 95, then over again from 120.
        engine::FrameInput in;
        if (f % 50 == 20) in.press(f % 100 == 20 ? engine::Key::Left : engine::Key::Up);
        if (f % 50 == 45) in.press(engine::Key::Right);
        const json a = with.frame(1.0 / 60, in), b = without.frame(1.0 / 60, in);
        ASSERT_EQ(a["map"]["snake"], b["map"]["snake"]) << "frame " << f;
        ASSERT_EQ(a["map"]["fruits"], b["map"]["fruits"]) << "frame " << f;
        // Frames without a replay give null on both sides and compare equal, so the key may be
        // absent until the game is over.
        ASSERT_EQ(a.value("replay", json()), b.value("replay", json())) << "frame " << f;
    }
    // Without this, a game still running after the 1200 frames would have compared nothing but
    // nulls as its replay.
    EXPECT_TRUE(with.map().gameIsOver()) << "the game ends, and its replay was compared";
}

TEST(MenusTest, AMapStartedAfterChoosingTheJoystickShowsIt) {
    Game g("SettingsScene");
    g.frame(kQuarter);
    g.press("joystickController", kQuarter);
    g.press("saveMainButton", kQuarter);
    // The same engine goes from the settings through the menu to the map, so the choice has to
    // survive two changes of scene.
    ASSERT_EQ(frameThatLeaves(g, "SettingsScene")["scene"], "NewMainMenu");
    g.frame(kQuarter);
    g.press("playButton", kQuarter);
    ASSERT_EQ(frameThatLeaves(g, "NewMainMenu")["scene"], "MapEasy");
    const json f = g.frame();
    EXPECT_TRUE(isShown(f, "joystickController"));
    // A name the map lacks would count as not shown too, so the spelling matters: buttonController
    // here, buttonsController on the settings screen.
    EXPECT_FALSE(isShown(f, "buttonController"));
}

// ---- Demonstration snake ----

json snakeCells(const json& frame) { return frame["menu"]["snake"]; }

TEST(MenusTest, MenuSnakeGrowsThenGlidesRightAndWrapsForAsLongAsTheMenuLasts) {
    Game g("NewMainMenu");
    auto* snake = g.e->findObjectOfType<game::MainSnake>();
    const json first = g.frame();
    const int width = snake->board().gridBounds.x;
    const int middle = width / 2;
    // The snake starts as one cell, and both its column and its row are half the board's width.
    EXPECT_EQ(snakeCells(first), json::array({{middle, middle}}));
    const int growth = snake->growthLeft();
    ASSERT_GT(growth, 0);

    std::set<int> headColumns;
    int wraps = 0;
    int previousX = middle;
    // Half a minute at 60 frames a second. The snake takes ten steps a second, so the head stays
    // put in most frames and the checks of a step run only when its column changes.
    for (int i = 0; i < 30 * 60; ++i) {
        const json cells = snakeCells(g.frame());
        const int x = cells.back()[0];
        EXPECT_EQ(cells.back()[1], middle);
        if (x != previousX) {
            // Every step is one cell to the right, or across the right edge to column 0.
            EXPECT_EQ(x, (previousX + 1) % width);
            // Column 0 can be reached only across the right edge, so each arrival there is one
            // wrap. On a board 20 wide the step from 19 gives (19 + 1) % 20 = 0.
            if (x == 0) ++wraps;
        }
        previousX = x;
        headColumns.insert(x);
    }
    EXPECT_EQ(static_cast<int>(headColumns.size()), width);
    EXPECT_GE(wraps, 2);
    // The starting cell plus one for each step of growth. After that the tail must follow the
    // head, or the snake would go on lengthening for the whole half minute.
    EXPECT_EQ(snake->snakeCells().size(), static_cast<std::size_t>(growth + 1));
    EXPECT_EQ(snake->segments().size(), snake->snakeCells().size());
    EXPECT_EQ(snake->currentDirection(), game::kRight);
    EXPECT_EQ(g.e->scene().findMaterial("snake")->color, (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(game::gameState(*g.e).mainSnakeUpdatesPerSecond, 10.0f);
}

TEST(MenusTest, MenuSnakeFirstStepGrowsByOneSegmentBehindTheHead) {
    Game g("NewMainMenu");
    auto* snake = g.e->findObjectOfType<game::MainSnake>();
    g.frame(kQuarter);
    // Read after the first frame, like the head below, so the test measures what the next step
    // alone changes.
    const int growth = snake->growthLeft();
    const game::Vec2i start = snake->head();
    g.frame(0.1);  // one tick of the menu snake's ten a second: one step
    EXPECT_EQ(snake->head(), (start + game::kRight));
    EXPECT_EQ(snake->growthLeft(), growth - 1);
    // Stops the test here if the count is wrong, since both segments are indexed below.
    ASSERT_EQ(snake->segments().size(), 2u);
    const auto at = [&](game::Vec2i c) {
        const auto p = snake->board().worldPoint(c);
        return engine::Vec3f{p.x, p.y, 0};
    };
    // Segments are in the same order as the cells, tail first: the old one stays where it was and
    // the new one takes the head's place.
    EXPECT_EQ(snake->segments()[0]->position(), at(start));
    EXPECT_EQ(snake->segments()[1]->position(), at(start + game::kRight));
}

TEST(MenusTest, MenuSnakeStepWrapsAtBothEdgesAndOnlyTurnsRedOnItself) {
    struct WrapCase {
        int x;          // off the board: -1 or the row's width
        int expectedX;  // after the wrap
    };
    for (int side = 0; side < 2; ++side) {
        Game g("NewMainMenu");
        auto* snake = g.e->findObjectOfType<game::MainSnake>();
        g.frame();
        const int width = snake->board().gridBounds.x;
        // The width is known only once the board is there. For a width of 20 the cases are 20,
        // which must come in at 0, and -1, which must come in at 19.
        const WrapCase c = side == 0 ? WrapCase{width, 0} : WrapCase{-1, width - 1};
        SCOPED_TRACE(c.x);
        snake->MoveSnakeHead({c.x, 2});
        EXPECT_EQ(snake->head(), (game::Vec2i{c.expectedX, 2}));
        // lastWrap holds the cell where the head came in, not the one off the board that was asked
        // for.
        EXPECT_EQ(snake->lastWrap(), (game::Vec2i{c.expectedX, 2}));
        EXPECT_EQ(g.e->scene().findMaterial("snake")->color, (engine::Color{1, 1, 1, 1}));
    }

    Game g("NewMainMenu");
    auto* snake = g.e->findObjectOfType<game::MainSnake>();
    g.frame();
    snake->call("buttonDirection", "down");
    // Sixty frames are one second, ten steps, in which the call above changes the wanted direction
    // but not the one the snake moves in.
    for (int i = 0; i < 60; ++i) g.frame();  // fully grown
    EXPECT_EQ(snake->wantedDirection(), game::kDown);
    EXPECT_EQ(snake->currentDirection(), game::kRight);
    const game::Vec2i head = snake->head();
    // Index 1 is the cell next to the tail's end, part of the snake's own body. The move is
    // refused, so the head stays where it was, and the shared snake material turns red.
    snake->MoveSnakeHead(snake->snakeCells()[1]);
    EXPECT_EQ(snake->head(), head);
    EXPECT_EQ(g.e->scene().findMaterial("snake")->color, (engine::Color{1, 0, 0, 1}));
}

}  // namespace
