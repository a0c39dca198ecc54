#include "platform/openal/openal_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// These tests drive a real OpenAL device. OpenAL Soft's "null" driver mixes in real time
// without sound hardware and reads ALSOFT_DRIVERS once, at the library's first call, so the
// variable is set before any backend is made. Where no device opens at all, the tests skip.

namespace {

using namespace std::chrono_literals;

engine::Clip makeTone(const std::string& name, double seconds) {
    engine::Clip clip;
    clip.name = name;
    clip.sampleRate = 22050;
    clip.samples.resize(std::size_t(seconds * clip.sampleRate));
    for (std::size_t i = 0; i < clip.samples.size(); ++i) {
        clip.samples[i] = std::int16_t(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * double(i) / clip.sampleRate));
    }
    return clip;
}

class OpenAlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        backend_ = platform::openal::createOpenAlBackend([this](const std::string& line) { log_.push_back(line); });
        if (backend_ == nullptr) {
            GTEST_SKIP() << "no OpenAL device: " << (log_.empty() ? "" : log_.front());
        }
    }

    // Waits, advancing as the game loop does, until `source` stops or 5 s pass.
    void untilEnded(int source) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (backend_->isPlaying(source) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            backend_->advance(0.01);
        }
    }

    std::unique_ptr<engine::AudioBackend> backend_;
    std::vector<std::string> log_;
    // Long enough that a looping source cannot wrap around during any of the sleeps below,
    // even on a slow machine, so "later" always means "further in".
    const engine::Clip tone_ = makeTone("tone", 10.0);
};

TEST_F(OpenAlBackendTest, PlayingSourceAdvancesAndPauseFreezesIt) {
    int source = backend_->createSource();
    backend_->play(source, tone_, true, 0.5f);
    EXPECT_TRUE(backend_->isPlaying(source));
    std::this_thread::sleep_for(200ms);
    double played = backend_->position(source);
    EXPECT_GT(played, 0.0);

    backend_->setPaused(true);
    EXPECT_TRUE(backend_->isPlaying(source));
    double frozen = backend_->position(source);
    EXPECT_GE(frozen, played);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(backend_->position(source), frozen);

    backend_->setPaused(false);
    EXPECT_TRUE(backend_->isPlaying(source));
    std::this_thread::sleep_for(150ms);
    EXPECT_GT(backend_->position(source), frozen);
    EXPECT_TRUE(log_.empty());
}

TEST_F(OpenAlBackendTest, PlayDuringPauseWaitsAtTheStartUntilThePauseLifts) {
    int source = backend_->createSource();
    backend_->setPaused(true);
    backend_->play(source, tone_, true, 1.0f);
    EXPECT_TRUE(backend_->isPlaying(source));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(backend_->position(source), 0.0);

    backend_->setPaused(false);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(backend_->isPlaying(source));
    EXPECT_GT(backend_->position(source), 0.0);
}

TEST_F(OpenAlBackendTest, PlayAgainRestartsFromTheBeginning) {
    int source = backend_->createSource();
    backend_->play(source, tone_, true, 1.0f);
    std::this_thread::sleep_for(200ms);
    ASSERT_GT(backend_->position(source), 0.0);
    // Under the pause nothing moves, so the restart can be seen exactly.
    backend_->setPaused(true);
    backend_->play(source, tone_, true, 1.0f);
    EXPECT_EQ(backend_->position(source), 0.0);
    EXPECT_TRUE(backend_->isPlaying(source));
}

TEST_F(OpenAlBackendTest, StopIsNotUndoneByLiftingThePause) {
    int stopped = backend_->createSource();
    int kept = backend_->createSource();
    backend_->play(stopped, tone_, true, 1.0f);
    backend_->play(kept, tone_, true, 1.0f);
    backend_->setPaused(true);
    backend_->stop(stopped);
    EXPECT_FALSE(backend_->isPlaying(stopped));
    EXPECT_TRUE(backend_->isPlaying(kept));
    backend_->setPaused(false);
    EXPECT_FALSE(backend_->isPlaying(stopped));
    EXPECT_TRUE(backend_->isPlaying(kept));
}

TEST_F(OpenAlBackendTest, ClipWithoutLoopFinishes) {
    int source = backend_->createSource();
    backend_->play(source, makeTone("blip", 0.05), false, 1.0f);
    EXPECT_TRUE(backend_->isPlaying(source));
    // Waits for the end with a generous deadline; only the outcome is checked, not the time.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (backend_->isPlaying(source) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(backend_->isPlaying(source));
}

// The device rests while nothing sounds and mixes again for whatever starts: at each step of a
// session the device's state is checked, and a sound started after a rest must be heard moving.
TEST_F(OpenAlBackendTest, DeviceRestsWhileNothingSoundsAndWakesForWhatStarts) {
    using platform::openal::deviceMixing;
    if (deviceMixing(*backend_)) GTEST_SKIP() << "this OpenAL cannot pause its device";
    const int music = backend_->createSource();
    const int blip = backend_->createSource();
    const engine::Clip shortBlip = makeTone("blip", 0.05);
    auto heardMoving = [this](int source) {
        const double from = backend_->position(source);
        std::this_thread::sleep_for(150ms);
        return backend_->position(source) > from;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool mixing;
    };
    const std::vector<Step> steps = {
        {"a one-shot plays", [&] { backend_->play(blip, shortBlip, false, 1.0f); }, true},
        {"it ended", [&] { untilEnded(blip); }, false},
        {"the music starts", [&] { backend_->play(music, tone_, true, 1.0f); }, true},
        {"the music is heard", [&] { EXPECT_TRUE(heardMoving(music)); }, true},
        {"a one-shot over the music ended",
         [&] {
             backend_->play(blip, shortBlip, false, 1.0f);
             untilEnded(blip);
         },
         true},
        {"the global pause", [&] { backend_->setPaused(true); }, false},
        {"a one-shot played during the pause", [&] { backend_->play(blip, shortBlip, false, 1.0f); }, false},
        {"the pause lifted", [&] { backend_->setPaused(false); }, true},
        {"the music goes on", [&] { EXPECT_TRUE(heardMoving(music)); }, true},
        {"the music stopped, the one-shot ended",
         [&] {
             backend_->stop(music);
             untilEnded(blip);
         },
         false},
        {"the music again after the rest", [&] { backend_->play(music, tone_, true, 1.0f); }, true},
        {"and it is heard", [&] { EXPECT_TRUE(heardMoving(music)); }, true},
        {"its source destroyed", [&] { backend_->destroySource(music); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(deviceMixing(*backend_), step.mixing);
    }
    EXPECT_TRUE(log_.empty());
}

// While a one-shot sounds, the loop is told to come back just after its end, when the device
// may rest; asked at any point of the sound, that due time lands at the same moment.
TEST_F(OpenAlBackendTest, AOneShotAsksToBeLookedAtJustAfterItsEnd) {
    if (platform::openal::deviceMixing(*backend_)) GTEST_SKIP() << "this OpenAL cannot pause its device";
    const engine::Clip clip = makeTone("chime", 1.0);
    const int source = backend_->createSource();
    backend_->play(source, clip, false, 1.0f);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("after " + std::to_string(i * 50) + " ms");
        std::this_thread::sleep_until(started + i * 50ms);
        const double at = backend_->position(source);
        const double due = backend_->secondsUntilRefill();
        // The source's clock moves by the device's period, so at and due agree to one of them.
        EXPECT_NEAR(at + due, clip.seconds() + 0.05, 0.03);
        EXPECT_GT(due, 0.05 - 1e-6);
    }
    untilEnded(source);
    EXPECT_FALSE(platform::openal::deviceMixing(*backend_));
    EXPECT_EQ(backend_->secondsUntilRefill(), std::numeric_limits<double>::infinity());
}

// A device asked for the clips' own rate mixes at it, and plays there.
TEST(OpenAlDeviceRateTest, ADeviceAskedForTheClipsRateMixesAtIt) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    auto backend = platform::openal::createOpenAlBackend(nullptr, 22050);
    if (backend == nullptr) GTEST_SKIP() << "no OpenAL device";
    EXPECT_EQ(platform::openal::deviceRate(*backend), 22050);
    const engine::Clip tone = makeTone("tone", 10.0);
    const int source = backend->createSource();
    backend->play(source, tone, true, 1.0f);
    std::this_thread::sleep_for(200ms);
    EXPECT_GT(backend->position(source), 0.0);
}

// A clip streamed from memory in whatever pieces the backend asks for.
engine::Clip streamOf(const engine::Clip& whole) {
    engine::Clip clip;
    clip.name = whole.name;
    clip.sampleRate = whole.sampleRate;
    clip.streamLength = whole.samples.size();
    // The clip's opener holds the samples, so they outlive every stream it opens.
    auto samples = std::make_shared<std::vector<std::int16_t>>(whole.samples);
    clip.openStream = [samples] { return std::make_unique<engine::SamplesStream>(samples); };
    return clip;
}

TEST_F(OpenAlBackendTest, StreamedClipPlaysPastItsQueueToTheEnd) {
    // Longer than the few pieces queued ahead, so it reaches the end only if refills work.
    const engine::Clip clip = streamOf(makeTone("stream", 1.8));
    int source = backend_->createSource();
    backend_->play(source, clip, false, 1.0f);
    double furthest = 0;
    auto deadline = std::chrono::steady_clock::now() + 6s;
    while (backend_->isPlaying(source) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        backend_->advance(0.05);
        furthest = std::max(furthest, backend_->position(source));
    }
    EXPECT_FALSE(backend_->isPlaying(source));
    EXPECT_GT(furthest, 1.6);
    EXPECT_LT(furthest, 1.8 + 1e-6);
}

TEST_F(OpenAlBackendTest, DestroyedSourceLeavesOthersAndIsHarmless) {
    int gone = backend_->createSource();
    int kept = backend_->createSource();
    EXPECT_NE(gone, kept);
    backend_->play(gone, tone_, true, 1.0f);
    backend_->play(kept, tone_, true, 1.0f);
    backend_->destroySource(gone);
    EXPECT_FALSE(backend_->isPlaying(gone));
    EXPECT_EQ(backend_->position(gone), 0.0);
    backend_->play(gone, tone_, true, 1.0f);
    backend_->stop(gone);
    EXPECT_FALSE(backend_->isPlaying(gone));
    EXPECT_TRUE(backend_->isPlaying(kept));
}

// Streams samples held in memory and counts every sample it is asked to make.
class CountingStream final : public engine::ClipStream {
public:
    CountingStream(std::shared_ptr<const std::vector<std::int16_t>> samples, std::shared_ptr<std::size_t> made)
        : inner_(samples), made_(std::move(made)) {}
    std::size_t read(std::int16_t* out, std::size_t count) override {
        const std::size_t n = inner_.read(out, count);
        *made_ += n;
        return n;
    }
    void rewind() override { inner_.rewind(); }

private:
    engine::SamplesStream inner_;
    std::shared_ptr<std::size_t> made_;
};

// What a player hears, mixed by OpenAL Soft's loopback device at the clips' own rate: mono,
// nothing resampled, so every sample heard can be compared with the one the clip holds.
class OpenAlLoopbackTest : public ::testing::Test {
protected:
    static constexpr int kRate = 22050;
    // The game loop's frame at 30 frames a second: render one frame, then advance.
    static constexpr int kFrame = kRate / 30;

    void SetUp() override {
        loopback_ =
            platform::openal::createLoopbackOpenAlBackend(kRate, [this](const std::string& l) { log_.push_back(l); });
        if (!loopback_.backend) GTEST_SKIP() << "no OpenAL loopback: " << (log_.empty() ? "" : log_.front());
    }

    // A looping stream of `seconds` whose every sample differs from its neighbours, so a sample
    // lost, doubled or shifted anywhere shows.
    engine::Clip countedLoop(double seconds) {
        auto samples = std::make_shared<std::vector<std::int16_t>>(std::size_t(seconds * kRate));
        for (std::size_t i = 0; i < samples->size(); ++i) (*samples)[i] = std::int16_t(int(i * 7919 % 20000) - 10000);
        samples_ = samples;
        engine::Clip clip;
        clip.name = "loop";
        clip.sampleRate = kRate;
        clip.streamLength = samples->size();
        clip.openStream = [samples, made = made_] { return std::make_unique<CountingStream>(samples, made); };
        return clip;
    }

    // Listens to `source` for `samples` samples, a frame at a time, and checks at every frame
    // that it plays and where it says it is: `heard` samples into a loop of `length`.
    std::vector<float> listen(int source, std::size_t samples, std::size_t& heard, std::size_t length) {
        std::vector<float> out(samples);
        for (std::size_t at = 0; at < samples; at += kFrame) {
            const int n = int(std::min<std::size_t>(kFrame, samples - at));
            loopback_.render(out.data() + at, n);
            heard += std::size_t(n);
            loopback_.backend->advance(double(n) / kRate);
            EXPECT_TRUE(loopback_.backend->isPlaying(source));
            EXPECT_NEAR(loopback_.backend->position(source), double(heard % length) / kRate, 1.5 / kRate)
                << "after " << heard << " samples";
        }
        return out;
    }

    // How many samples of `heard` differ from the loop played from `from` on; the first one.
    std::pair<std::size_t, std::size_t> differences(const std::vector<float>& heard, std::size_t from) const {
        std::size_t count = 0, first = heard.size();
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const float expected = float((*samples_)[(from + i) % samples_->size()]) / 32768.0f;
            if (heard[i] == expected) continue;
            if (count++ == 0) first = i;
        }
        return {count, first};
    }

    platform::openal::LoopbackOpenAl loopback_;
    std::vector<std::string> log_;
    std::shared_ptr<const std::vector<std::int16_t>> samples_;
    std::shared_ptr<std::size_t> made_ = std::make_shared<std::size_t>(0);
};

TEST_F(OpenAlLoopbackTest, LoopingStreamIsHeardExactlyRoundAfterRoundAndMadeOnlyOnce) {
    // Loops shorter than one piece of the queue, a whole number of pieces, and neither.
    for (const double seconds : {0.3, 1.0, 1.3}) {
        SCOPED_TRACE(std::to_string(seconds) + " s");
        *made_ = 0;
        const engine::Clip clip = countedLoop(seconds);
        const std::size_t length = clip.streamLength;
        const int source = loopback_.backend->createSource();
        loopback_.backend->play(source, clip, true, 1.0f);
        std::size_t heard = 0;
        const auto rounds = listen(source, length * 5 / 2 + 123, heard, length);
        auto [wrong, first] = differences(rounds, 0);
        EXPECT_EQ(wrong, 0u) << "first at sample " << first << " of a loop of " << length;
        EXPECT_EQ(*made_, length) << "the later rounds are the first one kept";

        // Played again, the kept loop starts from its beginning, and nothing is made again.
        loopback_.backend->play(source, clip, true, 1.0f);
        heard = 0;
        const auto again = listen(source, length * 3 / 2, heard, length);
        std::tie(wrong, first) = differences(again, 0);
        EXPECT_EQ(wrong, 0u) << "first at sample " << first;
        EXPECT_EQ(*made_, length);
        loopback_.backend->destroySource(source);
    }
    EXPECT_TRUE(log_.empty()) << log_.front();
}

// A clip at another rate than the stream's is interpolated linearly into it, sample for sample,
// to its very end, over a clip at the stream's own rate that set it.
TEST_F(OpenAlLoopbackTest, AClipAtAnotherRateIsInterpolatedIntoTheStream) {
    engine::Clip hum;
    hum.name = "hum";
    hum.sampleRate = kRate;
    hum.samples.assign(kRate, 1000);
    engine::Clip half;
    half.name = "half";
    half.sampleRate = kRate / 2;
    for (int i = 0; i < 3000; ++i) half.samples.push_back(std::int16_t((i * 7919 % 20000) - 10000));
    auto& backend = *loopback_.backend;
    backend.play(backend.createSource(), hum, true, 1.0f);
    const int source = backend.createSource();
    backend.play(source, half, false, 0.5f);
    std::vector<float> heard(2 * half.samples.size() + 100);
    loopback_.render(heard.data(), static_cast<int>(heard.size()));
    std::size_t wrong = 0, first = heard.size();
    for (std::size_t j = 0; j < heard.size(); ++j) {
        const std::size_t i = j / 2;
        const float a = i < half.samples.size() ? float(half.samples[i]) : 0.0f;
        const float b = i + 1 < half.samples.size() ? float(half.samples[i + 1]) : 0.0f;
        const float expected = (1000.0f + 0.5f * (j % 2 == 0 ? a : a + (b - a) * 0.5f)) / 32768.0f;
        if (std::abs(heard[j] - expected) > 1e-6f && wrong++ == 0) first = j;
    }
    EXPECT_EQ(wrong, 0u) << "first at sample " << first;
    backend.advance(double(heard.size()) / kRate);
    EXPECT_FALSE(backend.isPlaying(source));
}

#if GTEST_HAS_DEATH_TEST
// A clip at half the device's rate is resampled by linear interpolation (OpenAL Soft's default,
// and cheap) even where the user's configuration asks for a costlier sinc resampler; mixed in a
// fresh process, since OpenAL reads its configuration once.
TEST(OpenAlResamplerDeathTest, HalfRateClipIsInterpolatedLinearlyWhateverTheConfigurationSays) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string name = (std::filesystem::temp_directory_path() / "snake-alsoft-XXXXXX").string();
            char* path = name.data();
            const int fd = mkstemp(path);
            const std::string config = "[general]\nresampler = bsinc24\n";
            if (fd < 0 || write(fd, config.data(), config.size()) != static_cast<ssize_t>(config.size())) std::exit(3);
            close(fd);
            setenv("ALSOFT_CONF", path, 1);
            auto loopback = platform::openal::createLoopbackOpenAlBackend(44100, nullptr);
            unlink(path);
            if (!loopback.backend) {
                std::fprintf(stderr, "no loopback\n");
                std::exit(0);
            }
            engine::Clip clip;
            clip.name = "zigzag";
            clip.sampleRate = 22050;
            for (int i = 0; i < 4000; ++i) clip.samples.push_back(std::int16_t((i * 7919 % 20000) - 10000));
            const int source = loopback.backend->createSource();
            loopback.backend->play(source, clip, false, 1.0f);
            std::vector<float> heard(6000);
            loopback.render(heard.data(), static_cast<int>(heard.size()));
            std::size_t wrong = 0;
            for (std::size_t j = 0; j + 1 < heard.size(); ++j) {
                const float a = float(clip.samples[j / 2]) / 32768.0f;
                const float b = float(clip.samples[j / 2 + 1]) / 32768.0f;
                const float expected = j % 2 == 0 ? a : a + (b - a) * 0.5f;
                if (std::abs(heard[j] - expected) > 1e-5f) ++wrong;
            }
            std::fprintf(stderr, "%zu of %zu samples off the linear interpolation\n", wrong, heard.size() - 1);
            std::exit(wrong == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "samples off the linear interpolation|no loopback");
    GTEST_FLAG_SET(death_test_style, style);
}

// The failure path needs a fresh OpenAL that has not read its drivers yet, so it runs in a
// re-executed child process where only this test's body runs.
TEST(OpenAlBackendDeathTest, WithoutADeviceLogsOnceAndReturnsNothing) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
            std::vector<std::string> lines;
            auto backend =
                platform::openal::createOpenAlBackend([&lines](const std::string& line) { lines.push_back(line); });
            bool oneLine = lines.size() == 1 && lines[0].find("audio is off") != std::string::npos;
            std::fprintf(stderr, "backend %s, %zu log lines\n", backend ? "made" : "none", lines.size());
            std::exit(backend == nullptr && oneLine ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "backend none, 1 log lines");
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

}  // namespace

namespace {

// What the player hears is every voice at its volume, added sample for sample from the very
// sample each was started at, cut at the sample it was stopped at, and still under the pause:
// the loopback device's output is checked against that sum over a session of starts, an
// overlap, a stop, a restart and the global pause.
TEST_F(OpenAlLoopbackTest, VoicesAreHeardAddedAtTheirVolumesFromTheSampleTheyStartAt) {
    auto patterned = [](const std::string& name, std::size_t length, int seed) {
        engine::Clip whole;
        whole.name = name;
        whole.sampleRate = kRate;
        for (std::size_t i = 0; i < length; ++i)
            whole.samples.push_back(std::int16_t(int((i * 7919 + std::size_t(seed)) % 16000) - 8000));
        return whole;
    };
    // The music and the tick are streamed, as the game's are; the chime is held whole.
    const engine::Clip musicWhole = patterned("music", 9000, 11), tickWhole = patterned("tick", 500, 3);
    const engine::Clip music = streamOf(musicWhole), tick = streamOf(tickWhole);
    const engine::Clip chime = patterned("chime", 3000, 5);
    auto samplesOf = [&](const engine::Clip* clip) -> const std::vector<std::int16_t>& {
        return clip == &music ? musicWhole.samples : clip == &tick ? tickWhole.samples : clip->samples;
    };
    auto& backend = *loopback_.backend;
    const int musicSource = backend.createSource();
    const int chimeSource = backend.createSource();
    const int tickSource = backend.createSource();

    // The model: each voice's clip, volume, loop and start on the stream's clock, which stands
    // still under the pause.
    struct Voice {
        const engine::Clip* clip = nullptr;
        float gain = 0;
        bool loop = false;
        std::size_t start = 0;
        bool on = false;
    };
    std::map<int, Voice> model;
    std::size_t clock = 0;
    bool paused = false;
    struct Step {
        std::size_t at;  // samples rendered before it
        std::function<void()> act;
    };
    auto start = [&](int source, const engine::Clip& clip, float volume, bool loop) {
        return [&, source, volume, loop] {
            backend.play(source, clip, loop, volume);
            // OpenAL never plays a source louder than its full gain.
            model[source] = {&clip, std::min(volume, 1.0f), loop, clock, true};
        };
    };
    auto stop = [&](int source) {
        return [&, source] {
            backend.stop(source);
            model[source].on = false;
        };
    };
    auto pause = [&](bool on) {
        return [&, on] {
            backend.setPaused(on);
            paused = on;
        };
    };
    const std::vector<Step> steps = {
        {0, start(musicSource, music, 0.5f, true)},
        {1000, start(chimeSource, chime, 2.0f, false)},
        {2100, start(tickSource, tick, 0.25f, false)},
        {2300, start(tickSource, tick, 0.25f, false)},
        {5000, stop(musicSource)},
        {6000, start(musicSource, music, 0.5f, true)},
        {6500, start(chimeSource, chime, 0.125f, false)},
        {7000, pause(true)},
        {7400, start(tickSource, tick, 1.0f, false)},
        {8000, pause(false)},
        {20000, [] {}},
    };
    std::size_t rendered = 0, wrong = 0, firstWrong = 0;
    for (const Step& step : steps) {
        while (rendered < step.at) {
            const std::size_t n = std::min<std::size_t>(kFrame, step.at - rendered);
            std::vector<float> heard(n);
            loopback_.render(heard.data(), int(n));
            backend.advance(double(n) / kRate);
            for (std::size_t i = 0; i < n; ++i, ++rendered) {
                float expected = 0;
                for (auto& [source, v] : model) {
                    if (paused || !v.on) continue;
                    std::size_t into = clock - v.start;
                    const std::size_t length = v.clip->length();
                    if (v.loop) into %= length;
                    if (into < length) {
                        expected += v.gain * float(samplesOf(v.clip)[into]) / 32768.0f;
                    }
                }
                if (!paused) ++clock;
                if (std::abs(heard[i] - expected) > 1e-6f && wrong++ == 0) firstWrong = rendered;
            }
        }
        step.act();
    }
    EXPECT_EQ(wrong, 0u) << "first at sample " << firstWrong;
    // The one-shots came to their end and the music plays on where the model says.
    EXPECT_FALSE(backend.isPlaying(chimeSource));
    EXPECT_FALSE(backend.isPlaying(tickSource));
    EXPECT_NEAR(backend.position(musicSource), double((clock - model[musicSource].start) % music.length()) / kRate,
                1.5 / kRate);
    EXPECT_TRUE(log_.empty());
}

}  // namespace
