// The game's sound players and music keeper on small test scenes, and the house-ad service
// on its own and behind the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio_source.h"
#include "engine/drawer.h"
#include "engine/fields.h"
#include "game/ads/house_ads.h"
#include "game/audio/sound_players.h"
#include "support/harness.h"

namespace {

using engine::AdRequest;
using game::HouseAdService;
using game::MusicScript;
using testing_support::Harness;
using testing_support::kDt;
using testing_support::TempDir;

// The music object as a scene holds it; the copy in "templates" lets a test wake one more.
const char* kMusicObject = R"({"name": "%s", "behaviours": [
    {"class": "AudioSource", "clip": "music", "loop": true, "playOnStart": true},
    {"class": "MusicScript"}]})";

std::string musicObject(const std::string& name) {
    std::string s = kMusicObject;
    s.replace(s.find("%s"), 2, name);
    return s;
}

// Naming the object after its class ties the scene text to the audio trace, whose entries come out
// as "CollectSound:fruit". An empty field drops the comma and the clip entry together, so the JSON
// stays valid while the player lacks its clip.
std::string soundObject(const std::string& className, const std::string& field, const std::string& clip) {
    return R"({"name": ")" + className + R"(", "behaviours": [{"class": "AudioSource"}, {"class": ")" + className +
           R"(")" + (field.empty() ? "" : R"(, ")" + field + R"(": ")" + clip + R"(")") + "}]}";
}

// Music, the two sound players, and a scene without any of them.
struct AudioScenes {
    TempDir dir;
    AudioScenes() {
        dir.write("Sounds.json", R"({"objects": [)" + musicObject("music") + "," +
                                     soundObject("CollectSound", "collectSound", "fruit") + "," +
                                     soundObject("gameOverSound", "gameOverSound1", "gameOver") +
                                     R"(], "templates": [)" + musicObject("musicCopy") + "]}");
        dir.write("Quiet.json", R"({"objects": [{"name": "label"}]})");
    }
};

int liveMusicKeepers(const engine::Engine& e) {
    int n = 0;
    e.forEachObject([&](engine::GameObject& o) {
        if (o.getBehaviour("MusicScript")) ++n;
    });
    return n;
}

engine::AudioSource& sourceOf(const engine::GameObject& o) { return *o.getBehaviour<engine::AudioSource>(); }

TEST(MusicScriptTest, OneMusicPlaysOnWithoutRestartAcrossSceneLoads) {
    AudioScenes scenes;
    Harness h("Sounds", 7, {scenes.dir.path});
    std::vector<std::string> started;
    // Each traced frame adds its started sounds, and the hook is in place before the first frame.
    // A second start at a later load would therefore show up as an extra "music:music" in the
    // final comparison.
    h.e->onTrace = [&](const nlohmann::json& f) {
        for (const auto& s : f["audio"]) started.push_back(s);
    };
    h.run(30);
    // Instance() takes no engine, so it answers for the whole process; the tests here keep one
    // Harness alive at a time.
    MusicScript* keeper = MusicScript::Instance();
    ASSERT_NE(keeper, nullptr);
    engine::GameObject* music = &keeper->gameObject();
    EXPECT_EQ(music->name, "music");
    EXPECT_TRUE(music->keepAcrossLoads);
    ASSERT_TRUE(h.trace().contains("music")) << "the keeper traces the music it carries";
    double last = h.trace()["music"]["position"];
    EXPECT_GT(last, 0);

    // Every pass runs 30 frames, as many as ran before the first reading. Music that restarted
    // would reach at most about that first reading again, so a position greater than last proves
    // it ran on.
    for (const char* next : {"Sounds", "Quiet", "Sounds", "Sounds"}) {
        SCOPED_TRACE(next);
        h.e->loadScene(next);
        h.run(30);
        EXPECT_EQ(h.e->scene().name, next);
        EXPECT_EQ(MusicScript::Instance(), keeper);
        EXPECT_EQ(liveMusicKeepers(*h.e), 1) << "the scene's own music object must remove itself";
        EXPECT_EQ(h.e->findByName("music"), music);
        const auto t = h.trace();
        ASSERT_TRUE(t.contains("music"));
        EXPECT_EQ(t["music"]["playing"], true);
        const double now = t["music"]["position"];
        EXPECT_GT(now, last) << "the music went back to its start";
        last = now;
    }
    EXPECT_EQ(started, std::vector<std::string>{"music:music"}) << "started once, in the first frame only";
}

// The two flags in the middle set up the fate of the old keeper; newOneKeeps is the expected
// outcome, from which the later checks on the copy are derived.
struct ReplaceCase {
    const char* name;
    bool destroyKeeper;
    bool sweepFirst;  // run a frame between the destroy and the new object waking
    bool newOneKeeps;
};

TEST(MusicScriptTest, ALaterMusicObjectTakesOverOnlyFromADestroyedKeeper) {
    const ReplaceCase cases[] = {
        {"keeper alive", false, false, false},
        {"keeper destroyed, already swept away", true, true, true},
        {"keeper destroyed in this frame", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioScenes scenes;
        Harness h("Sounds", 7, {scenes.dir.path});
        h.run(2);
        MusicScript* first = MusicScript::Instance();
        ASSERT_NE(first, nullptr);
        if (c.destroyKeeper) h.e->destroy(&first->gameObject());
        if (c.sweepFirst) h.run(1);
        // instantiate() wakes the copy from the scene's template at once. The checks that follow
        // come before the next frame, so the copy must already have chosen: mark itself destroyed,
        // or set keepAcrossLoads and stay.
        auto* copy = h.e->instantiate(*h.e->scene().findObject("musicCopy"), {}, nullptr);
        EXPECT_EQ(copy->destroyed, !c.newOneKeeps);
        EXPECT_EQ(copy->keepAcrossLoads, c.newOneKeeps);
        h.run(1);
        if (c.newOneKeeps) {
            EXPECT_EQ(MusicScript::Instance(), copy->getBehaviour<MusicScript>());
            EXPECT_TRUE(sourceOf(*copy).isPlaying());
            EXPECT_EQ(h.trace().value("music", nlohmann::json::object()).value("playing", false), true);
            // Quiet has no music of its own: finding the copy there shows that it took over the
            // keeping across loads as well.
            h.e->loadScene("Quiet");
            h.run(1);
            EXPECT_EQ(h.e->findByName("musicCopy"), copy);
        } else {
            EXPECT_EQ(MusicScript::Instance(), first);
            EXPECT_EQ(h.e->findByName("musicCopy"), nullptr);
        }
        EXPECT_EQ(liveMusicKeepers(*h.e), 1);
    }
    // By now the loop has destroyed each pass's Harness. A stale pointer here would dangle, and
    // the next engine's music object would be judged against it.
    EXPECT_EQ(MusicScript::Instance(), nullptr) << "a keeper gone with its engine must not be left registered";
}

struct PlayerCase {
    const char* className;
    const char* operation;
    const char* clipField;
    const char* clip;
};

const PlayerCase kPlayers[] = {
    {"CollectSound", "csF", "collectSound", "fruit"},
    {"gameOverSound", "gameF", "gameOverSound1", "gameOver"},
};

TEST(SoundPlayerTest, EachPlayerRestartsItsClipAndStaysSilentDuringTheGlobalPause) {
    for (const auto& c : kPlayers) {
        SCOPED_TRACE(c.className);
        AudioScenes scenes;
        Harness h("Sounds", 7, {scenes.dir.path});
        h.run(2);  // past the frame in which the music starts
        engine::Behaviour* player = h.e->findObjectOfType(c.className);
        ASSERT_NE(player, nullptr);
        const auto& source = sourceOf(player->gameObject());
        const std::string entry = std::string(c.className) + ":" + c.clip;

        ASSERT_TRUE(player->call(c.operation, nullptr));
        EXPECT_EQ(source.clip(), c.clip);
        EXPECT_EQ(h.e->audio().startedThisFrame, std::vector<std::string>{entry});
        h.run(3);
        EXPECT_NEAR(source.position(), 3 * kDt, 1e-9);
        // No frame runs between these two calls, so both entries land in the same frame's list,
        // while the three frames already played are thrown away.
        player->call(c.operation, nullptr);
        player->call(c.operation, nullptr);
        EXPECT_EQ(source.position(), 0) << "a new play cuts the sound off and starts it again";
        EXPECT_EQ(h.e->audio().startedThisFrame, (std::vector<std::string>{entry, entry}));

        // The play comes while the pause holds: the source reports playing but gains no time in
        // five frames. Once released, two frames give 2 * kDt, counted from the clip's start.
        h.e->audio().setPaused(true);
        h.run(1);
        player->call(c.operation, nullptr);
        h.run(5);
        EXPECT_TRUE(source.isPlaying());
        EXPECT_EQ(source.position(), 0) << "the global pause silences the sound players too";
        h.e->audio().setPaused(false);
        h.run(2);
        EXPECT_NEAR(source.position(), 2 * kDt, 1e-9);
    }
}

TEST(SoundPlayerTest, ThePlayersClipFieldIsRequired) {
    for (const auto& c : kPlayers) {
        SCOPED_TRACE(c.className);
        TempDir dir;
        dir.write("NoClip.json", R"({"objects": [)" + soundObject(c.className, "", "") + "]}");
        // The lambda builds a whole Harness because the scene is loaded in its constructor;
        // SceneError has to come from there.
        auto load = [&] { Harness h("NoClip", 7, {dir.path}); };
        EXPECT_THROW(load(), engine::SceneError);
    }
}

// ---- House ads ----------------------------------------------------------------------------

// Records what was drawn, to check where and whether the service draws.
struct RecordingDrawer : engine::Drawer {
    // Shapes are stored by bounding box, in drawing order, so tests can compare areas and tell
    // what lies on top.
    struct Shape {
        engine::Rect bounds;
        engine::Color color;
    };
    std::vector<Shape> shapes;
    std::vector<std::string> texts;
    // Clearing leaves the record alone, so a fresh drawer is used for each picture to be checked.
    void clear(engine::Color) override {}
    void fillRect(engine::Rect r, engine::Color c) override { shapes.push_back({r, c}); }
    // A circle at (50, 40) with radius 10 is recorded as x 40, y 30, width 20, height 20.
    void fillCircle(engine::Vec2f p, float r, engine::Color c) override {
        shapes.push_back({{p.x - r, p.y - r, 2 * r, 2 * r}, c});
    }
    // The box spans the smallest to the largest corner on each axis: (0, 0), (10, 0) and (5, 8)
    // give width 10 and height 8.
    void fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color col) override {
        const float x0 = std::min({a.x, b.x, c.x}), y0 = std::min({a.y, b.y, c.y});
        shapes.push_back({{x0, y0, std::max({a.x, b.x, c.x}) - x0, std::max({a.y, b.y, c.y}) - y0}, col});
    }
    // Clipping is ignored, so the recorded bounds are what was asked for, even where a clip would
    // cut them.
    void setClip(const engine::Rect*) override {}
    float textWidth(std::string_view text, float size, bool bold) override {
        return engine::estimateTextWidth(text, size, bold);
    }
    void drawText(std::string_view text, engine::Vec2f, float, engine::Color, engine::Align, bool) override {
        texts.emplace_back(text);
    }
};

constexpr engine::Vec2i kCanvas{720, 1280};

// Time goes forward in whole steps of kDt, and the last may overshoot by less than one step. The
// 1e-9 keeps rounding in the running sum from adding a step when seconds is a multiple of kDt.
void advanceSeconds(engine::AdService& ads, double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += kDt) ads.advance(kDt);
}

TEST(HouseAdServiceTest, InterstitialIsReadyOnlyAfterItsLoadTimeAndShowsOnce) {
    HouseAdService ads;
    const auto handle = ads.createInterstitial("unit-i");
    ads.showInterstitial(handle);
    EXPECT_FALSE(ads.interstitialShown()) << "not loaded yet: nothing to show";
    ads.loadInterstitial(handle, AdRequest{});
    EXPECT_FALSE(ads.isLoaded(handle)) << "an interstitial is never ready at once";
    // Stops 0.2 seconds short of the load time; the 0.4 further on pass it by 0.2. Both margins
    // keep the check clear of step rounding.
    advanceSeconds(ads, HouseAdService::kInterstitialLoadSeconds - 0.2);
    EXPECT_FALSE(ads.isLoaded(handle));
    ads.showInterstitial(handle);
    EXPECT_FALSE(ads.interstitialShown());
    advanceSeconds(ads, 0.4);
    EXPECT_TRUE(ads.isLoaded(handle));

    ads.showInterstitial(handle);
    EXPECT_TRUE(ads.interstitialShown());
    EXPECT_FALSE(ads.isLoaded(handle)) << "a shown interstitial is used up";
    advanceSeconds(ads, 10);
    EXPECT_FALSE(ads.isLoaded(handle)) << "nothing reloads it by itself";
    ads.showInterstitial(handle);
    EXPECT_EQ(ads.callsThisFrame.back()["shown"], false);
}

TEST(HouseAdServiceTest, ShownInterstitialIsModalAndItsCloseControlReturnsToTheGame) {
    HouseAdService ads;
    const auto handle = ads.createInterstitial("unit-i");
    ads.loadInterstitial(handle, AdRequest{});
    advanceSeconds(ads, 3);
    EXPECT_FALSE(ads.press(10, 10)) << "with nothing shown, presses belong to the game";
    ads.showInterstitial(handle);
    ASSERT_TRUE(ads.interstitialShown());

    const engine::Rect close = ads.closeRect();
    EXPECT_GE(close.w, 88);
    EXPECT_GE(close.h, 88);
    EXPECT_GT(close.x, kCanvas.x / 2.0f) << "the close control sits top right";
    EXPECT_LT(close.y + close.h, kCanvas.y / 2.0f);
    EXPECT_LE(close.x + close.w, kCanvas.x);
    EXPECT_GE(close.y, 0);

    // The centre, the top left corner and a point 2 units left of the control, level with its top
    // part. Each is swallowed without closing the ad, so press() returning true does not mean that
    // it closed.
    const engine::Vec2f misses[] = {{kCanvas.x / 2.0f, kCanvas.y / 2.0f}, {5, 5}, {close.x - 2, close.y + 2}};
    for (auto p : misses) {
        EXPECT_TRUE(ads.press(p.x, p.y)) << "a press anywhere is taken while it is shown";
        EXPECT_TRUE(ads.interstitialShown()) << p.x << "," << p.y;
    }
    EXPECT_TRUE(ads.press(close.x + close.w / 2, close.y + close.h / 2));
    EXPECT_FALSE(ads.interstitialShown());
    EXPECT_FALSE(ads.press(close.x + close.w / 2, close.y + close.h / 2));
}

TEST(HouseAdServiceTest, NewestLoadedBannerTakesTheBottomOfTheScreen) {
    HouseAdService ads;
    const auto first = ads.createBanner("unit-a");
    ads.loadBanner(first, AdRequest{});
    EXPECT_FALSE(ads.bannerShown());
    EXPECT_EQ(ads.bannerHeight(), 0);
    advanceSeconds(ads, 1.0);
    EXPECT_EQ(ads.shownBanner(), first);
    EXPECT_EQ(ads.bannerHeight(), HouseAdService::kBannerHeight);

    const auto second = ads.createBanner("unit-b");
    ads.loadBanner(second, AdRequest{});
    // A quarter of a second is too short for a banner to load and the further second is enough, so
    // the test catches the service on both sides of the change.
    advanceSeconds(ads, 0.25);
    EXPECT_EQ(ads.shownBanner(), first) << "the old banner stays up until the new one has loaded";
    advanceSeconds(ads, 1.0);
    EXPECT_EQ(ads.shownBanner(), second);
}

struct ModeCase {
    const char* name;
    bool failEverything;
};

// Loads are asked for before the start-up answer arrives, and five seconds give everything time to
// finish. Failure still answers once, with false; the vector comparison checks both the number of
// answers and their value.
TEST(HouseAdServiceTest, InitialisationAnswersLaterAndTheFailingModeNeverShowsAnything) {
    for (const ModeCase c : {ModeCase{"working", false}, ModeCase{"failing", true}}) {
        SCOPED_TRACE(c.name);
        HouseAdService ads(c.failEverything);
        std::vector<bool> answers;
        ads.initialize([&](bool ok) { answers.push_back(ok); });
        EXPECT_TRUE(answers.empty()) << "the callback never runs inside initialize()";
        const auto banner = ads.createBanner("unit-b");
        ads.loadBanner(banner, AdRequest{});
        const auto inter = ads.createInterstitial("unit-i");
        ads.loadInterstitial(inter, AdRequest{});
        advanceSeconds(ads, 5);
        EXPECT_EQ(answers, std::vector<bool>{!c.failEverything});
        EXPECT_EQ(ads.bannerShown(), !c.failEverything);
        EXPECT_EQ(ads.isLoaded(inter), !c.failEverything);
        ads.showInterstitial(inter);
        EXPECT_EQ(ads.interstitialShown(), !c.failEverything);

        RecordingDrawer d;
        ads.draw(d, kCanvas);
        EXPECT_EQ(d.shapes.empty(), c.failEverything);
    }
}

TEST(HouseAdServiceTest, EveryCallIsRecordedForTheFrameUntilTheNextOneBegins) {
    HouseAdService ads;
    ads.initialize(nullptr);
    const auto banner = ads.createBanner("unit-b");
    ads.loadBanner(banner, AdRequest{});
    const auto inter = ads.createInterstitial("unit-i");
    ads.loadInterstitial(inter, AdRequest{});
    EXPECT_NE(banner, inter);
    // Called for the record it leaves; the answer itself shows up there as loaded: false.
    ads.isLoaded(inter);
    ads.showInterstitial(inter);
    // nlohmann reads a list of string-keyed pairs as an object, so each row is one call and the
    // outer list an array. Comparing arrays checks the order of the calls as well as their
    // contents.
    const nlohmann::json expected = {
        {{"call", "initialize"}},
        {{"call", "createBanner"}, {"unit", "unit-b"}, {"handle", banner}},
        {{"call", "loadBanner"}, {"handle", banner}},
        {{"call", "createInterstitial"}, {"unit", "unit-i"}, {"handle", inter}},
        {{"call", "loadInterstitial"}, {"handle", inter}},
        {{"call", "isLoaded"}, {"handle", inter}, {"loaded", false}},
        {{"call", "showInterstitial"}, {"handle", inter}, {"shown", false}},
    };
    EXPECT_EQ(ads.traceCalls(), expected);
    ads.beginFrame();
    EXPECT_EQ(ads.traceCalls(), nlohmann::json::array());
    // During these seconds initialisation and both loads run their course, yet the list must stay
    // empty.
    advanceSeconds(ads, 3);  // no callback given: initialisation must cope with that
    EXPECT_EQ(ads.traceCalls(), nlohmann::json::array()) << "time passing is not a call";
}

TEST(HouseAdServiceTest, BannerIsDrawnInTheBottomBandAndTheInterstitialOverEverything) {
    HouseAdService ads;
    RecordingDrawer before;
    ads.draw(before, kCanvas);
    EXPECT_TRUE(before.shapes.empty());

    const auto banner = ads.createBanner("unit-b");
    ads.loadBanner(banner, AdRequest{});
    advanceSeconds(ads, 1);
    RecordingDrawer d;
    ads.draw(d, kCanvas);
    ASSERT_FALSE(d.shapes.empty());
    // The band's upper edge: 1280 less the banner height. The half unit of slack below allows for
    // float rounding at the edges.
    const float top = kCanvas.y - HouseAdService::kBannerHeight;
    for (const auto& s : d.shapes) {
        EXPECT_GE(s.bounds.y, top - 0.5f);
        EXPECT_LE(s.bounds.y + s.bounds.h, kCanvas.y + 0.5f);
    }
    // The first shape drawn is the backdrop under the rest of the banner, so it is the one that
    // must reach both sides.
    const auto& back = d.shapes.front();
    EXPECT_EQ(back.bounds.x, 0);
    EXPECT_EQ(back.bounds.w, kCanvas.x) << "the banner spans the width";
    EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), "AD"), d.texts.end()) << "an ad says it is one";

    const auto inter = ads.createInterstitial("unit-i");
    ads.loadInterstitial(inter, AdRequest{});
    advanceSeconds(ads, 3);
    ads.showInterstitial(inter);
    RecordingDrawer full;
    ads.draw(full, kCanvas);
    // The dimming layer is recognised by covering the canvas exactly. Its alpha must lie between
    // 0.3 and 1, so the picture beneath is darkened but not hidden, and its index above 0 shows
    // that something was drawn before it.
    const auto dim = std::find_if(full.shapes.begin(), full.shapes.end(), [](const RecordingDrawer::Shape& s) {
        return s.bounds.x == 0 && s.bounds.y == 0 && s.bounds.w == kCanvas.x && s.bounds.h == kCanvas.y;
    });
    ASSERT_NE(dim, full.shapes.end()) << "the interstitial dims the whole screen";
    EXPECT_GT(dim->color.a, 0.3f);
    EXPECT_LT(dim->color.a, 1.0f);
    EXPECT_GT(dim - full.shapes.begin(), 0) << "drawn over the banner";
    const engine::Rect close = ads.closeRect();
    // A shape counts as the disc when it stays within the control's left, right and top edges,
    // give or take half a unit, and has at least nine tenths of its width. For a control 100 wide,
    // that means 90 or more.
    const bool closeDrawn = std::any_of(full.shapes.begin(), full.shapes.end(), [&](const RecordingDrawer::Shape& s) {
        return s.bounds.x >= close.x - 0.5f && s.bounds.x + s.bounds.w <= close.x + close.w + 0.5f &&
               s.bounds.y >= close.y - 0.5f && s.bounds.w >= close.w * 0.9f;
    });
    EXPECT_TRUE(closeDrawn) << "the close control's disc fills its press area";
}

TEST(HouseAdServiceTest, BehindTheEngineItIsTracedAndTakesThePressesWhileShown) {
    AudioScenes scenes;
    auto service = std::make_unique<HouseAdService>();
    // The service moves into the harness below, so this plain pointer is kept to ask for
    // closeRect(); it owns nothing and must not be used after h is gone.
    HouseAdService* ads = service.get();
    Harness h("Quiet", 7, {scenes.dir.path}, std::move(service));
    h.run(1);
    auto& api = h.e->ads();
    const auto inter = api.createInterstitial("unit-i");
    api.loadInterstitial(inter, AdRequest{});
    EXPECT_EQ(h.trace()["ads"].size(), 2u);
    h.run(1);
    EXPECT_EQ(h.trace()["ads"], nlohmann::json::array()) << "the engine starts each frame's list afresh";
    EXPECT_EQ(h.trace()["interstitial"], false);
    EXPECT_EQ(h.trace()["banner"], false);
    h.runSeconds(3);
    api.showInterstitial(inter);
    EXPECT_EQ(h.trace()["interstitial"], true);

    const engine::Rect close = ads->closeRect();
    engine::FrameInput tap;
    // Down and up in one frame make a full tap at the control's centre. The trace then holds a
    // single press entry, so the two events are not recorded as two presses.
    tap.pointers.push_back({engine::PointerEvent::Type::Down, 1, close.x + close.w / 2, close.y + close.h / 2});
    tap.pointers.push_back({engine::PointerEvent::Type::Up, 1, close.x + close.w / 2, close.y + close.h / 2});
    h.frame(tap);
    const auto t = h.trace();
    EXPECT_EQ(t["interstitial"], false);
    ASSERT_EQ(t["ads"].size(), 1u);
    EXPECT_EQ(t["ads"][0]["call"], "press");
    EXPECT_EQ(t["ads"][0]["closed"], true);
}

// house tells whether the concrete service is expected, loads whether its ads come to be shown;
// the failing row has the first without the second.
struct FactoryCase {
    const char* name;
    bool adFree;
    bool failEverything;
    bool house;
    bool loads;
};

TEST(MakeAdServiceTest, AdFreeGetsTheNullServiceOtherwiseHouseAdsThatMayFail) {
    // The second row has both flags set: being ad-free wins over failing.
    const FactoryCase cases[] = {
        {"ad-free", true, false, false, false},
        {"ad-free, fail asked too", true, true, false, false},
        {"house ads", false, false, true, true},
        {"house ads failing", false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ads = game::makeAdService(c.adFree, c.failEverything);
        ASSERT_NE(ads, nullptr);
        EXPECT_EQ(dynamic_cast<HouseAdService*>(ads.get()) != nullptr, c.house);
        const auto banner = ads->createBanner("unit-b");
        ads->loadBanner(banner, AdRequest{});
        const auto inter = ads->createInterstitial("unit-i");
        ads->loadInterstitial(inter, AdRequest{});
        advanceSeconds(*ads, 5);
        EXPECT_EQ(ads->isLoaded(inter), c.loads);
        EXPECT_EQ(ads->bannerShown(), c.loads);
        RecordingDrawer d;
        ads->draw(d, kCanvas);
        EXPECT_EQ(!d.shapes.empty(), c.loads) << "only a loaded banner is drawn";
    }
}

}  // namespace
