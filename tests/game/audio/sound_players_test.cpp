// The game's sound players and music keeper on small test scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio_source.h"
#include "engine/fields.h"
#include "game/audio/sound_players.h"
#include "game/game_state.h"
#include "support/harness.h"

namespace {

using game::MusicScript;
using testing_support::Harness;
using testing_support::kDt;
using testing_support::TempDir;

// The music object as a scene holds it; the copy in "templates" lets a test wake one more.
const char* kMusicObject = R"({"name": "%s", "behaviours": [
    {"class": "AudioSource", "clip": "music", "loop": true, "playOnStart": true},
    {"class": "MusicScript"}]})";

// Fills the "%s" of kMusicObject by plain text replacement. The name goes into the JSON unescaped,
// so it must hold no quotes or backslashes, and the template must keep its placeholder: without it
// find() returns npos and replace() throws.
std::string musicObject(const std::string& name) {
    std::string s = kMusicObject;
    s.replace(s.find("%s"), 2, name);
    return s;
}

// The object takes its class's name, and an empty field leaves the clip entry out altogether. With
// "CollectSound", "collectSound", "fruit" the second behaviour reads {"class": "CollectSound",
// "collectSound": "fruit"}; with "CollectSound", "", "" it reads {"class": "CollectSound"}.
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
        // The label carries no behaviours, so music heard in this scene must have come across from
        // the one before.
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

// The keeper is looked up through this harness's engine, so two engines alive at once give
// separate answers.
MusicScript* keeperOf(const Harness& h) { return game::gameState(*h.e).musicKeeper; }

// Dereferences the lookup unchecked: the object must carry an AudioSource.
engine::AudioSource& sourceOf(const engine::GameObject& o) { return *o.getBehaviour<engine::AudioSource>(); }

TEST(MusicScriptTest, OneMusicPlaysOnWithoutRestartAcrossSceneLoads) {
    AudioScenes scenes;
    Harness h("Sounds", 7, {scenes.dir.path});
    std::vector<std::string> started;
    // Hooked up before the first frame runs, because the music starts in that frame and the list
    // at the end must show that start and no other.
    h.e->onTrace = [&](const nlohmann::json& f) {
        for (const auto& s : f["audio"]) started.push_back(s);
    };
    h.run(30);
    MusicScript* keeper = keeperOf(h);
    ASSERT_NE(keeper, nullptr);
    engine::GameObject* music = &keeper->gameObject();
    EXPECT_EQ(music->name, "music");
    EXPECT_TRUE(music->keepAcrossLoads);
    ASSERT_TRUE(h.trace().contains("music")) << "the keeper traces the music it carries";
    double last = h.trace()["music"]["position"];
    EXPECT_GT(last, 0);

    // The order covers a scene with its own music object, one without, the return from it, and the
    // same scene loaded twice in a row. Pointer comparisons against the first keeper and its
    // object show that the original survives, not an equal newcomer.
    for (const char* next : {"Sounds", "Quiet", "Sounds", "Sounds"}) {
        SCOPED_TRACE(next);
        h.e->loadScene(next);
        h.run(30);
        EXPECT_EQ(h.e->scene().name, next);
        EXPECT_EQ(keeperOf(h), keeper);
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

struct ReplaceCase {
    const char* name;
    bool destroyKeeper;
    bool sweepFirst;  // run a frame between the destroy and the new object waking
    bool newOneKeeps;
};

// The two destroyed cases differ in whether a frame runs before the copy wakes. Without that
// frame, the old keeper has been told to go but is not yet swept away, and the copy must still
// take over.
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
        MusicScript* first = keeperOf(h);
        ASSERT_NE(first, nullptr);
        if (c.destroyKeeper) h.e->destroy(&first->gameObject());
        if (c.sweepFirst) h.run(1);
        // The copy settles its fate inside instantiate(): both flags are checked before another
        // frame runs, so a surplus copy is already marked destroyed here.
        auto* copy = h.e->instantiate(*h.e->scene().findObject("musicCopy"), {}, nullptr);
        EXPECT_EQ(copy->destroyed, !c.newOneKeeps);
        EXPECT_EQ(copy->keepAcrossLoads, c.newOneKeeps);
        h.run(1);
        if (c.newOneKeeps) {
            EXPECT_EQ(keeperOf(h), copy->getBehaviour<MusicScript>());
            EXPECT_TRUE(sourceOf(*copy).isPlaying());
            // The defaults make a trace without a music entry fail the comparison instead of
            // throwing.
            EXPECT_EQ(h.trace().value("music", nlohmann::json::object()).value("playing", false), true);
            h.e->loadScene("Quiet");
            h.run(1);
            EXPECT_EQ(h.e->findByName("musicCopy"), copy);
        } else {
            EXPECT_EQ(keeperOf(h), first);
            EXPECT_EQ(h.e->findByName("musicCopy"), nullptr);
        }
        EXPECT_EQ(liveMusicKeepers(*h.e), 1);
    }
}

TEST(MusicScriptTest, TwoEnginesInOneProcessKeepTheirOwnMusic) {
    AudioScenes scenes;
    // Held by pointer so that this engine can be torn down in mid-test while the other one goes
    // on.
    auto ghost = std::make_unique<Harness>("Sounds", 7, std::vector<std::filesystem::path>{scenes.dir.path});
    Harness h("Sounds", 7, {scenes.dir.path});
    ghost->run(2);
    h.run(2);
    ASSERT_NE(keeperOf(h), nullptr);
    ASSERT_NE(keeperOf(*ghost), nullptr);
    EXPECT_NE(keeperOf(h), keeperOf(*ghost)) << "the second engine's music object must not remove itself";
    EXPECT_EQ(liveMusicKeepers(*h.e), 1);
    MusicScript* keeper = keeperOf(h);
    ghost.reset();
    h.e->loadScene("Quiet");
    h.run(2);
    EXPECT_EQ(keeperOf(h), keeper) << "an engine that goes takes only its own keeper";
    EXPECT_TRUE(sourceOf(keeper->gameObject()).isPlaying());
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
        // soundObject() names the object after its class, so the entry reads like
        // "CollectSound:fruit".
        const std::string entry = std::string(c.className) + ":" + c.clip;

        ASSERT_TRUE(player->call(c.operation, nullptr));
        EXPECT_EQ(source.clip(), c.clip);
        EXPECT_EQ(h.e->audio().startedThisFrame, std::vector<std::string>{entry});
        h.run(3);
        EXPECT_NEAR(source.position(), 3 * kDt, 1e-9);
        // Two plays within one frame leave two entries in the list but one sound at position 0;
        // the second call is neither dropped nor made to wait for the first.
        player->call(c.operation, nullptr);
        player->call(c.operation, nullptr);
        EXPECT_EQ(source.position(), 0) << "a new play cuts the sound off and starts it again";
        EXPECT_EQ(h.e->audio().startedThisFrame, (std::vector<std::string>{entry, entry}));

        // A play during the pause counts as playing yet stands still: five frames leave the
        // position at 0. After the pause is lifted two frames bring it to 2 * kDt, so the sound
        // was held back, not lost.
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
        // Constructing the harness is enough to load the scene, so the error must surface there,
        // before any frame runs.
        auto load = [&] { Harness h("NoClip", 7, {dir.path}); };
        EXPECT_THROW(load(), engine::SceneError);
    }
}

}  // namespace
