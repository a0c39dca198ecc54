// The engine's audio source: restart on every play, the global pause (also for sounds
// started while it holds), unknown clips, looping, and giving the backend source back.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/audio_source.h"
#include "engine/engine.h"
#include "support/harness.h"

namespace {

using testing_support::TempDir;

constexpr double kDt = 0.125;  // exact in binary, so positions add up without drift

// Only the length matters to these tests: it is samples.size() / sampleRate, so 0.25 s gives 250
// zero samples at 1000 per second. The cast drops any fraction of a sample.
engine::Clip silentClip(const std::string& name, double seconds) {
    engine::Clip c;
    c.name = name;
    c.sampleRate = 1000;
    c.samples.assign(static_cast<std::size_t>(seconds * c.sampleRate), 0);
    return c;
}

// The silent backend, counting the sources that are alive so a leak or a double free shows.
class CountingBackend : public engine::NullAudioBackend {
public:
    // Holds a reference, not a copy, so the set has to outlive the backend. It also lets a test go
    // on counting after the backend has been moved into its owner.
    explicit CountingBackend(std::set<int>& live) : live_(live) {}
    int createSource() override {
        const int id = NullAudioBackend::createSource();
        // insert() reports false in .second when the id is already in the set, that is, when it
        // was handed out again before being freed.
        EXPECT_TRUE(live_.insert(id).second) << "source " << id << " handed out twice";
        return id;
    }
    void destroySource(int source) override {
        // erase() returns how many ids it removed: 1 for a live source, 0 for one freed before or
        // never created. The check comes before the base class gives the id up.
        EXPECT_EQ(live_.erase(source), 1u) << "source " << source << " freed but not alive";
        NullAudioBackend::destroySource(source);
    }

private:
    std::set<int>& live_;
};

class AudioSourceTest : public ::testing::Test {
protected:
    // Loads the Sounds scene but runs no frame, so each test decides when the first frame happens.
    // The clips are registered before the scene that names them is loaded.
    void SetUp() override {
        dir_.write("Sounds.json", R"({"objects": [
            {"name": "blip", "behaviours": [{"class": "AudioSource", "clip": "short"}]},
            {"name": "tune", "behaviours": [{"class": "AudioSource", "clip": "long", "loop": true,
                                              "playOnStart": true, "volume": 0.5}]},
            {"name": "other", "behaviours": [{"class": "AudioSource"}]}
        ]})");
        // A scene without objects: switching to it leaves no audio source that could keep a
        // backend source alive.
        dir_.write("Empty.json", R"({"objects": []})");
        engine::EngineConfig config;
        config.sceneDirs = {dir_.path};
        config.logToStderr = false;
        e_ = std::make_unique<engine::Engine>(std::move(config), nullptr, std::make_unique<CountingBackend>(live_),
                                              nullptr);
        e_->audio().addClip(silentClip("short", 1.0));
        e_->audio().addClip(silentClip("long", 2.0));
        e_->loadFirstScene("Sounds");
    }

    // The reference points into an object the engine owns, so fetch it again after a scene change
    // or a destroy().
    engine::AudioSource& source(const std::string& object) {
        auto* o = e_->findByName(object);
        EXPECT_NE(o, nullptr) << object;
        return *o->getBehaviour<engine::AudioSource>();
    }
    // Advances n x 0.125 s of time: run(8) is one second, the whole length of the short clip.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) e_->frame(kDt, {});
    }

    TempDir dir_;
    // Declared before e_ so that it is destroyed after it: tearing down the engine frees sources,
    // and each one is erased from this set.
    std::set<int> live_;
    std::unique_ptr<engine::Engine> e_;
};

TEST_F(AudioSourceTest, FieldsComeFromTheSceneAndPlayOnStartStartsInTheFirstFrame) {
    auto& tune = source("tune");
    EXPECT_EQ(tune.clip(), "long");
    EXPECT_TRUE(tune.loop);
    EXPECT_FLOAT_EQ(tune.volume, 0.5f);
    EXPECT_FALSE(tune.isPlaying()) << "nothing plays before the scene's first frame";
    e_->frame(kDt, {});
    EXPECT_TRUE(tune.isPlaying());
    // Each entry is the object's name and the clip's name joined by a colon.
    EXPECT_EQ(e_->traceFrame()["audio"], nlohmann::json({"tune:long"}));
    EXPECT_FALSE(source("blip").isPlaying()) << "playOnStart is off unless the scene sets it";
    EXPECT_EQ(source("other").clip(), "");
    run(1);
    EXPECT_EQ(e_->traceFrame()["audio"], nlohmann::json::array()) << "the list is per frame";
}

TEST_F(AudioSourceTest, PlayRestartsFromTheBeginningAndIsListedEachTime) {
    auto& blip = source("blip");
    run(1);
    blip.play();
    run(3);
    // play() was called between frames, so all three frames count: 3 x 0.125 = 0.375 s.
    EXPECT_DOUBLE_EQ(blip.position(), 3 * kDt);
    blip.play();
    EXPECT_DOUBLE_EQ(blip.position(), 0);
    blip.play();  // twice in one frame: heard once, from the beginning
    // Both plays since the last frame are listed, though only one sound results. The play before
    // run(3) is gone because its frame is over.
    EXPECT_EQ(e_->audio().startedThisFrame, (std::vector<std::string>{"blip:short", "blip:short"}));
    run(2);
    EXPECT_DOUBLE_EQ(blip.position(), 2 * kDt);
    EXPECT_TRUE(blip.isPlaying());
}

TEST_F(AudioSourceTest, SetClipTakesEffectAtTheNextPlay) {
    auto& blip = source("blip");
    run(1);
    blip.play();
    blip.setClip("long");
    run(12);  // 1.5 s: the short clip (1 s) has ended although the name changed
    EXPECT_FALSE(blip.isPlaying());
    blip.play();
    run(12);
    EXPECT_TRUE(blip.isPlaying());
    // 12 x 0.125 = 1.5 s, a position that only the 2 s clip can reach without looping.
    EXPECT_DOUBLE_EQ(blip.position(), 1.5);
}

struct PlaybackCase {
    const char* name;
    bool loop;
    int frames;  // of kDt after play, on the 1 s clip
    bool playing;
    // In seconds. A clip that has ended reports 0, while a looping one reports the time modulo its
    // length: 34 frames are 4.25 s, so 0.25 s into the fifth round.
    double position;
};

TEST_F(AudioSourceTest, AClipEndsUnlessItLoops) {
    const PlaybackCase cases[] = {
        {"before the end", false, 6, true, 0.75},
        {"past the end", false, 9, false, 0},
        {"looping wraps", true, 10, true, 0.25},
        {"looping, many times round", true, 34, true, 0.25},
    };
    auto& blip = source("blip");
    run(1);
    // The cases share one source. play() puts it back to the beginning, so no case inherits the
    // position or the looping of the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        blip.loop = c.loop;
        blip.play();
        run(c.frames);
        EXPECT_EQ(blip.isPlaying(), c.playing);
        EXPECT_NEAR(blip.position(), c.position, 1e-9);
    }
}

TEST_F(AudioSourceTest, GlobalPauseHoldsPlayingSoundsAndSoundsStartedDuringIt) {
    auto& blip = source("blip");
    auto& tune = source("tune");
    run(3);  // tune at 2 frames (it started in the first one)
    e_->audio().setPaused(true);
    blip.play();
    run(4);
    EXPECT_EQ(e_->traceFrame()["audioPaused"], true);
    EXPECT_DOUBLE_EQ(blip.position(), 0) << "a sound started during the pause must stay silent";
    EXPECT_TRUE(blip.isPlaying()) << "it waits and plays once the pause lifts";
    // The playing tune is frozen at 0.25 s, where the pause caught it, through all four frames.
    EXPECT_DOUBLE_EQ(tune.position(), 2 * kDt);
    blip.play();  // restarting during the pause keeps it at the beginning
    run(1);
    EXPECT_DOUBLE_EQ(blip.position(), 0);
    e_->audio().setPaused(false);
    run(2);
    // Both move by the same two frames once the pause lifts: blip from 0 to 0.25 s, tune from 0.25
    // to 0.5 s.
    EXPECT_DOUBLE_EQ(blip.position(), 2 * kDt);
    EXPECT_DOUBLE_EQ(tune.position(), 4 * kDt);
}

TEST_F(AudioSourceTest, UnknownClipLogsOneLineAndLeavesTheSourceAsItWas) {
    auto& blip = source("blip");
    run(1);
    blip.play();
    run(2);
    blip.setClip("nope");
    e_->frame(kDt, {});  // the trace's log holds the lines written since this frame began
    // Called after the frame and before the next one, so the line it logs is the only one in the
    // trace.
    blip.play();
    const auto log = e_->traceFrame()["log"];
    // ASSERT rather than EXPECT, because the next checks index log[0].
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].get<std::string>().find("nope"), std::string::npos);
    EXPECT_NE(log[0].get<std::string>().find("blip"), std::string::npos);
    EXPECT_TRUE(e_->audio().startedThisFrame.empty());
    // Two frames before setClip() and one after it: the failed play() neither stopped the short
    // clip nor restarted it.
    EXPECT_DOUBLE_EQ(blip.position(), 3 * kDt) << "the sound playing before goes on";
}

TEST_F(AudioSourceTest, EachSourceHasItsOwnBackendSourceAndGivesItBack) {
    // Every AudioSource holds a backend source as soon as the scene is loaded, even "other", which
    // has no clip.
    EXPECT_EQ(live_.size(), 3u);
    e_->destroy(e_->findByName("blip"));
    run(1);
    EXPECT_EQ(live_.size(), 2u);
    e_->loadScene("Empty");
    run(1);
    EXPECT_TRUE(live_.empty());
    e_->loadScene("Sounds");
    run(1);
    EXPECT_EQ(live_.size(), 3u);
    // Destroys the engine while live_ still exists. Objects that outlived the backend would have
    // nothing to give their sources back to.
    e_.reset();  // the engine's objects go before its audio backend
    EXPECT_TRUE(live_.empty());
}

TEST(NullAudioBackendTest, ADestroyedSourceIsNotBroughtBackByPlay) {
    engine::NullAudioBackend backend;
    const int a = backend.createSource();
    // The second source is the control: it shows that play() and advance() do work, so the silence
    // of the first comes from its having been destroyed.
    const int b = backend.createSource();
    EXPECT_NE(a, b);
    const auto clip = silentClip("c", 1.0);
    backend.destroySource(a);
    backend.play(a, clip, false, 1);
    backend.play(b, clip, false, 1);
    backend.advance(0.5);
    EXPECT_FALSE(backend.isPlaying(a));
    EXPECT_TRUE(backend.isPlaying(b));
    EXPECT_DOUBLE_EQ(backend.position(b), 0.5);
}

TEST(DeferredAudioBackendTest, OpeningLateCarriesOnWhatStillPlaysAndLeavesTheRest) {
    // Declared before the backend, since the CountingBackend inside it refers to this set until it
    // is destroyed.
    std::set<int> live;
    engine::DeferredAudioBackend backend;
    const auto tune = silentClip("tune", 2.0), blip = silentClip("blip", 0.25);
    // One source for each state that opening must tell apart: a loop still playing, a sound that
    // has run out and one that was stopped. Their ids stay valid after open().
    const int music = backend.createSource(), sound = backend.createSource(), quiet = backend.createSource();
    backend.play(music, tune, true, 1);
    backend.play(sound, blip, false, 1);
    backend.play(quiet, tune, false, 1);
    backend.stop(quiet);
    backend.setPaused(true);
    backend.setPaused(false);
    backend.advance(0.5);  // time passes as it would: the blip is over, the tune plays on
    EXPECT_TRUE(backend.isPlaying(music));
    EXPECT_FALSE(backend.isPlaying(sound));
    EXPECT_DOUBLE_EQ(backend.position(music), 0.5);

    // Set before open(), so the new backend can only be paused if the state is handed on to it.
    backend.setPaused(true);
    backend.open(std::make_unique<CountingBackend>(live));
    EXPECT_EQ(live.size(), 3u) << "every source has its real one";
    EXPECT_TRUE(backend.isPlaying(music)) << "the tune starts again there, held by the pause";
    EXPECT_FALSE(backend.isPlaying(sound));
    EXPECT_FALSE(backend.isPlaying(quiet));
    backend.advance(0.25);
    // The tune did not carry over its 0.5 s: it begins again at 0, and the 0.25 s just advanced
    // does not count while paused.
    EXPECT_DOUBLE_EQ(backend.position(music), 0.0) << "the pause came along";
    backend.setPaused(false);
    backend.advance(0.25);
    EXPECT_DOUBLE_EQ(backend.position(music), 0.25);

    const int later = backend.createSource();
    backend.play(later, blip, false, 1);
    EXPECT_TRUE(backend.isPlaying(later));
    backend.destroySource(later);
    // The source created after opening has been given back in the real backend too. Had
    // destroySource() stopped short of it, four would be alive.
    EXPECT_EQ(live.size(), 3u);
}

}  // namespace
