#include "game/audio/clips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

constexpr double kFullScale = 32767.0;

double rms(const Samples& samples, std::size_t begin, std::size_t end) {
    double energy = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        energy += double(samples[i]) * samples[i];
    }
    return end > begin ? std::sqrt(energy / double(end - begin)) : 0.0;
}

// Sign changes per sample: for these tonal clips it tracks twice the fundamental, which is
// enough to tell whether the pitch goes up or down without a frequency analysis.
double zeroCrossingRate(const Samples& samples, std::size_t begin, std::size_t end) {
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            ++crossings;
        }
    }
    return end > begin + 1 ? double(crossings) / double(end - begin - 1) : 0.0;
}

struct ClipCase {
    std::string name;
    engine::Clip (*make)();
    double minSeconds;
    double maxSeconds;
};

const std::vector<ClipCase>& clipCases() {
    static const std::vector<ClipCase> cases = {
        {"fruit", &game::audio::makeFruitClip, 0.12, 0.2},
        {"rainbow", &game::audio::makeRainbowClip, 0.3, 0.6},
        {"gameOver", &game::audio::makeGameOverClip, 0.8, 1.2},
        {"music", &game::audio::makeMusicClip, 20.0, 40.0},
    };
    return cases;
}

TEST(ClipsTest, EachClipHasItsNameRateAndLength) {
    for (const ClipCase& test : clipCases()) {
        SCOPED_TRACE(test.name);
        engine::Clip clip = test.make();
        EXPECT_EQ(clip.name, test.name);
        EXPECT_TRUE(clip.sampleRate == 22050 || clip.sampleRate == 44100) << clip.sampleRate;
        EXPECT_GE(clip.seconds(), test.minSeconds);
        EXPECT_LE(clip.seconds(), test.maxSeconds);
    }
}

TEST(ClipsTest, EachClipIsAudibleWithHeadroomAndNoClipping) {
    for (const ClipCase& test : clipCases()) {
        SCOPED_TRACE(test.name);
        engine::Clip clip = test.make();
        ASSERT_FALSE(clip.samples.empty());
        int peak = 0;
        for (std::int16_t sample : clip.samples) {
            peak = std::max(peak, std::abs(int(sample)));
        }
        // A sample at the rails means the mix overflowed and was clipped; well below them
        // leaves room for the game to layer the effects over the music.
        EXPECT_LE(peak, int(0.9 * kFullScale));
        EXPECT_GE(peak, int(0.25 * kFullScale));
        EXPECT_GT(rms(clip.samples, 0, clip.samples.size()), 0.03 * kFullScale);
    }
}

TEST(ClipsTest, EachClipIsTheSameOnEveryCall) {
    for (const ClipCase& test : clipCases()) {
        SCOPED_TRACE(test.name);
        engine::Clip first = test.make();
        engine::Clip second = test.make();
        EXPECT_EQ(first.sampleRate, second.sampleRate);
        EXPECT_TRUE(first.samples == second.samples);
    }
}

TEST(ClipsTest, FruitIsFrontLoadedAndRises) {
    engine::Clip clip = game::audio::makeFruitClip();
    const Samples& s = clip.samples;
    const std::size_t n = s.size();
    // A quick attack and exponential decay put most of the energy in the first half.
    double front = rms(s, 0, n / 2);
    double back = rms(s, n / 2, n);
    EXPECT_GT(front * front, 4.0 * back * back);
    EXPECT_GT(zeroCrossingRate(s, 3 * n / 4, n), 1.2 * zeroCrossingRate(s, 0, n / 4));
}

TEST(ClipsTest, RainbowClimbsAndRingsLongerThanAFruit) {
    const Samples rainbow = game::audio::makeRainbowClip().samples, fruit = game::audio::makeFruitClip().samples;
    const std::size_t n = rainbow.size();
    EXPECT_GT(n, fruit.size() * 2);
    EXPECT_GT(zeroCrossingRate(rainbow, n / 4, n / 2), 1.2 * zeroCrossingRate(rainbow, 0, n / 8));
    // Still ringing at three quarters of its length, where a fruit's blip has long gone.
    EXPECT_GT(rms(rainbow, 3 * n / 4, 7 * n / 8), 0.02 * kFullScale);
}

TEST(ClipsTest, GameOverFalls) {
    engine::Clip clip = game::audio::makeGameOverClip();
    const Samples& s = clip.samples;
    const std::size_t n = s.size();
    EXPECT_GT(zeroCrossingRate(s, 0, n / 4), 1.2 * zeroCrossingRate(s, 3 * n / 4, n));
}

TEST(ClipsTest, MusicPlaysThroughoutAndLoopsWithoutAClick) {
    engine::Clip clip = game::audio::makeMusicClip();
    const Samples& s = clip.samples;
    ASSERT_GT(s.size(), std::size_t(clip.sampleRate));
    // When the loop wraps, the last sample is followed by the first; a big jump there is a
    // click the player would hear every half minute.
    EXPECT_LE(std::abs(int(s.back()) - int(s.front())), int(0.002 * kFullScale));
    // A silent second would be a section that failed to render, or a gap in the loop.
    const std::size_t window = std::size_t(clip.sampleRate);
    for (std::size_t begin = 0; begin + window <= s.size(); begin += window) {
        SCOPED_TRACE("second " + std::to_string(begin / window));
        EXPECT_GT(rms(s, begin, begin + window), 0.03 * kFullScale);
    }
}

TEST(ClipsTest, StreamedClipsAreTheWholeClipsInAnyPiecesAndAgainAfterARewind) {
    const struct {
        engine::Clip (*streamed)();
        engine::Clip (*whole)();
    } cases[] = {{&game::audio::makeFruitStream, &game::audio::makeFruitClip},
                 {&game::audio::makeRainbowStream, &game::audio::makeRainbowClip},
                 {&game::audio::makeGameOverStream, &game::audio::makeGameOverClip},
                 {&game::audio::makeMusicStream, &game::audio::makeMusicClip}};
    for (const auto& c : cases) {
        const engine::Clip whole = c.whole();
        const engine::Clip streamed = c.streamed();
        SCOPED_TRACE(whole.name);
        ASSERT_TRUE(streamed.streamed());
        EXPECT_EQ(streamed.name, whole.name);
        EXPECT_EQ(streamed.sampleRate, whole.sampleRate);
        EXPECT_EQ(streamed.length(), whole.samples.size()) << "known before anything is made";
        auto stream = streamed.openStream();
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            // Pieces that do not line up with the synthesiser's bars, as an audio queue asks;
            // on the second pass a few slices are made ahead before each read, on the third
            // all there is to make ahead, as a player spreads the making over frames.
            Samples got;
            std::vector<std::int16_t> piece(7919);
            for (std::size_t n;;) {
                for (int slice = 0; pass > 0 && (pass == 2 || slice < 5) && stream->workAhead(); ++slice) {
                }
                if (pass == 2 && got.size() + 2 * piece.size() < whole.samples.size()) {
                    EXPECT_GE(stream->readyAhead(), piece.size()) << "made ahead, at sample " << got.size();
                }
                if ((n = stream->read(piece.data(), piece.size())) == 0) break;
                got.insert(got.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
            }
            EXPECT_TRUE(got == whole.samples);
            stream->rewind();
        }
    }
}

TEST(ClipsTest, StreamedMusicKeepsItsFixedScaleWithinRange) {
    // The scale is fixed before the first bar is made; the loudest sample shows it still fits.
    int peak = 0;
    for (std::int16_t sample : game::audio::makeMusicClip().samples) peak = std::max(peak, std::abs(int(sample)));
    EXPECT_EQ(peak, int(std::lround(0.5 * 32767)));
}

}  // namespace
