#include "game/audio/clips.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace game::audio {

namespace {

// Half the usual rate halves memory and start-up work, and the softened waveforms used
// here have next to nothing above the 11 kHz this rate can carry.
constexpr int kSampleRate = 22050;
constexpr double kPi = 3.14159265358979323846;

double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// The polynomial band-limited step correction: it rounds off the jump of a sawtooth over one
// sample on each side, which removes most of the aliasing a naive pulse wave would have.
[[gnu::always_inline]] inline double polyBlep(double phase, double step) {
    if (phase < step) {
        double t = phase / step;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - step) {
        double t = (phase - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

[[gnu::always_inline]] inline double saw(double phase, double step) {
    return 2.0 * phase - 1.0 - polyBlep(phase, step);
}

// A pulse made of two offset saws has no DC offset whatever its duty, so short notes do not
// thump; it swings over one unit peak to peak.
[[gnu::always_inline]] inline double pulse(double phase, double duty, double step) {
    double shifted = phase + duty;
    if (shifted >= 1.0) {
        shifted -= 1.0;
    }
    return 0.5 * (saw(phase, step) - saw(shifted, step));
}

[[gnu::always_inline]] inline double triangle(double phase) { return 1.0 - 4.0 * std::abs(phase - 0.5); }

// How an instrument sounds: a blend of a soft triangle and a pulse, smoothed by a one-pole
// low-pass, shaped by an attack, an exponential fall to a sustain level and a release.
struct Instrument {
    double pulseMix = 0.0;
    double duty = 0.5;
    double cutoffHz = 4000.0;
    double attack = 0.005;
    double decay = 0.2;
    double sustain = 0.5;
    double release = 0.02;
    double vibratoDepth = 0.0;
    double vibratoDelay = 0.2;
};

// Renders one note into `mix` starting at sample `start`. The note fades to zero inside its
// own length, so notes butt together and the loop seam without clicks.
// Samples being mixed, indexed as in the whole clip; the storage may hold only a window of
// them, [origin, origin + data.size()), which is how the music is made a bar at a time.
struct Mix {
    std::vector<float> data;
    std::size_t origin = 0;
    std::size_t total = 0;  // samples in the whole clip

    explicit Mix(std::size_t samples) : data(samples), total(samples) {}
    std::size_t size() const { return total; }
    float& operator[](std::size_t i) { return data[i - origin]; }
};

// The first of the note's samples [0, length) at which `holds(i)` is true, for a condition on
// the sample's time that once true stays true. Found from a guess near it, so that a note needs
// no time of its own for most of its samples, and exact, since it asks the very same condition.
template <class Holds>
std::size_t firstHolding(std::size_t guess, std::size_t length, Holds holds) {
    std::size_t i = std::min(guess, length);
    while (i > 0 && holds(i - 1)) --i;
    while (i < length && !holds(i)) ++i;
    return i;
}

// Renders one note into `mix` starting at sample `start`. The note fades to zero inside its
// own length, so notes butt together and the loop seam without clicks. Every sample is worked
// out as one formula of its time would give it; the time itself (a division) is taken only
// where the attack, the release, a glide or the vibrato need it. `vibrato`, when given, keeps
// the instrument's vibrato factor of each sample of a note, made once for all its notes.
void renderNote(Mix& mix, std::size_t start, std::size_t length, double note, double glideSemitones, double gain,
                const Instrument& instrument, std::vector<double>* vibrato = nullptr) {
    if (start >= mix.size()) {
        return;
    }
    length = std::min(length, mix.size() - start);
    const double rate = kSampleRate;
    const double seconds = double(length) / rate;
    const double attack = std::min(instrument.attack, seconds * 0.25);
    const double release = std::min(instrument.release, seconds * 0.5);
    const double decayPerSample = std::exp(-1.0 / (instrument.decay * rate));
    const double smoothing = 1.0 - std::exp(-2.0 * kPi * instrument.cutoffHz / rate);
    const double baseHz = midiToHz(note);
    const double baseStep = baseHz / rate;
    const double triangleMix = (1.0 - instrument.pulseMix) * 0.5;
    auto time = [rate](std::size_t i) { return double(i) / rate; };
    const bool vibrating = instrument.vibratoDepth > 0.0;
    auto vibratoAt = [&instrument, &time](std::size_t i) {
        return 1.0 + instrument.vibratoDepth * std::sin(2.0 * kPi * 5.5 * (time(i) - instrument.vibratoDelay));
    };
    const std::size_t attackEnd =
        firstHolding(std::size_t(attack * rate), length, [&](std::size_t i) { return !(time(i) < attack); });
    const std::size_t releaseStart = firstHolding(std::size_t((seconds - release) * rate), length,
                                                  [&](std::size_t i) { return seconds - time(i) < release; });
    const std::size_t vibratoStart =
        vibrating ? firstHolding(std::size_t(instrument.vibratoDelay * rate), length,
                                 [&](std::size_t i) { return time(i) > instrument.vibratoDelay; })
                  : length;
    if (vibrato && vibrating) {
        for (std::size_t i = vibrato->size(); i < length; ++i)
            vibrato->push_back(i < vibratoStart ? 1.0 : vibratoAt(i));
    }
    double decayed = 1.0;
    double phase = 0.0;
    double smoothed = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        double step = baseStep;
        if (glideSemitones != 0.0 || i >= vibratoStart) {
            double hz = baseHz;
            if (glideSemitones != 0.0) {
                hz *= std::pow(2.0, glideSemitones * time(i) / seconds / 12.0);
            }
            if (i >= vibratoStart) {
                hz *= vibrato ? (*vibrato)[i] : vibratoAt(i);
            }
            step = hz / rate;
        }
        double raw = instrument.pulseMix * pulse(phase, instrument.duty, step) + triangleMix * triangle(phase);
        smoothed += smoothing * (raw - smoothed);
        double envelope;
        if (i < attackEnd) {
            envelope = time(i) / attack;
        } else {
            envelope = instrument.sustain + (1.0 - instrument.sustain) * decayed;
            decayed *= decayPerSample;
        }
        if (i >= releaseStart) {
            envelope *= (seconds - time(i)) / release;
        }
        mix[start + i] += float(gain * envelope * smoothed);
        phase += step;
        if (phase >= 1.0) {
            phase -= 1.0;
        }
    }
}

// Scales to a fixed peak so each clip's loudness does not depend on how many voices happen to
// line up, and leaves the rest of the range as headroom for the mixer.
std::int16_t toSample(float value, double scale) {
    return std::int16_t(std::clamp(std::lround(value * scale), -32767L, 32767L));
}

engine::Clip toClip(std::string name, const Mix& mix, double peak) {
    float loudest = 0.0f;
    for (float value : mix.data) {
        loudest = std::max(loudest, std::abs(value));
    }
    double scale = loudest > 0.0f ? peak * 32767.0 / loudest : 0.0;
    engine::Clip clip;
    clip.name = std::move(name);
    clip.sampleRate = kSampleRate;
    clip.samples.resize(mix.data.size());
    for (std::size_t i = 0; i < mix.data.size(); ++i) clip.samples[i] = toSample(mix.data[i], scale);
    return clip;
}

// A fixed-seed noise source, so the percussion comes out the same on every run and platform.
class Noise {
public:
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return double(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

// The loop's grid: a sixteenth note is a whole number of samples, so every bar, and the loop
// itself, ends exactly on a sample and the track tiles seamlessly (about 120 beats a minute).
constexpr std::size_t kStep = 2756;
constexpr int kStepsPerBar = 16;
constexpr int kBars = 16;

struct Chord {
    int tones[3];
    int bass;
};

// Four sections of four bars: a statement, its answer ending on the dominant, a calmer bridge
// leaning on the relative minor, and a return that leads back into the top of the loop.
constexpr Chord kC{{60, 64, 67}, 36};
constexpr Chord kG{{59, 62, 67}, 43};
constexpr Chord kAm{{60, 64, 69}, 45};
constexpr Chord kF{{60, 65, 69}, 41};
constexpr Chord kProgression[kBars] = {
    kC,  kG, kAm, kF,  //
    kC,  kG, kF,  kG,  //
    kAm, kF, kC,  kG,  //
    kF,  kG, kC,  kG,  //
};

// One token per eighth note: a pitch starts a note, "-" holds the previous one, "." rests.
constexpr std::string_view kMelody =
    "C5 - E5 G5 - E5 D5 C5   D5 - G4 B4 - D5 - .    E5 - C5 A4 - C5 E5 A5   G5 - F5 - E5 D5 C5 . "
    "E5 - G5 C6 - G5 E5 G5   D5 - B4 D5 G5 - F5 D5  C5 - A4 C5 F5 - E5 D5   B4 - D5 - G5 - - . "
    "A4 - - C5 E5 - - .      F5 - E5 - C5 - A4 .    G4 - C5 - E5 - G5 .     F5 - E5 - D5 - - . "
    "A5 - G5 F5 - E5 F5 A5   G5 - F5 E5 - D5 E5 G5  E5 - C5 - G5 - E5 C5    D5 - B4 - G4 - . . ";

struct Note {
    int step;
    int steps;
    int pitch;
};

int parsePitch(std::string_view token) {
    static constexpr int kOffsets[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int pitch = kOffsets[token[0] - 'A'];
    std::size_t at = 1;
    if (at < token.size() && token[at] == '#') {
        ++pitch;
        ++at;
    } else if (at < token.size() && token[at] == 'b') {
        --pitch;
        ++at;
    }
    int octave = token[at] - '0';
    return pitch + 12 * (octave + 1);
}

std::vector<Note> parseMelody(std::string_view text) {
    std::vector<Note> notes;
    int step = 0;
    bool holding = false;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = text.find(' ', at);
        std::string_view token = text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end;
        if (token == "-") {
            if (holding) {
                notes.back().steps += 2;
            }
        } else if (token == ".") {
            holding = false;
        } else {
            notes.push_back({step, 2, parsePitch(token)});
            holding = true;
        }
        step += 2;
    }
    return notes;
}

}  // namespace

namespace {

constexpr double kFruitSeconds = 0.15;
std::size_t fruitLength() { return std::size_t(kFruitSeconds * kSampleRate); }

// The game-over phrase: three falling steps of a minor triad, the last sagging further.
struct Step {
    double seconds;
    int pitch;
    double glide;
};
constexpr Step kGameOverSteps[] = {{0.22, 67, 0.0}, {0.22, 63, 0.0}, {0.56, 60, -3.0}};
std::size_t gameOverLength() {
    std::size_t total = 0;
    for (const Step& step : kGameOverSteps) total += std::size_t(step.seconds * kSampleRate);
    return total;
}

// A short clip made whole when it is first played rather than at start-up, and kept.
engine::Clip madeOnFirstPlay(std::string name, std::size_t length, engine::Clip (*make)()) {
    engine::Clip clip;
    clip.name = std::move(name);
    clip.sampleRate = kSampleRate;
    clip.streamLength = length;
    auto made = std::make_shared<std::vector<std::int16_t>>();
    clip.openStream = [made, make] {
        if (made->empty()) *made = make().samples;
        return std::make_unique<engine::SamplesStream>(made);
    };
    return clip;
}

}  // namespace

namespace {

// The rainbow fruit's sparkle: four quick rising notes of a major chord, each ringing on.
constexpr double kSparkleNoteSeconds = 0.07;
constexpr double kSparkleSeconds = 0.45;
constexpr int kSparklePitches[] = {76, 80, 83, 88};
std::size_t rainbowLength() { return std::size_t(kSparkleSeconds * kSampleRate); }

}  // namespace

engine::Clip makeFruitStream() { return madeOnFirstPlay("fruit", fruitLength(), &makeFruitClip); }
engine::Clip makeRainbowStream() { return madeOnFirstPlay("rainbow", rainbowLength(), &makeRainbowClip); }

engine::Clip makeRainbowClip() {
    // The fruit's bright tone, but a whole climbing chord of it, each note left to ring so
    // the last one shimmers: worth more, and it sounds it.
    const double rate = kSampleRate;
    Mix mix(rainbowLength());
    for (std::size_t n = 0; n < std::size(kSparklePitches); ++n) {
        const std::size_t start = std::size_t(double(n) * kSparkleNoteSeconds * rate);
        const double hz = midiToHz(double(kSparklePitches[n]));
        double phase = 0.0;
        for (std::size_t i = start; i < mix.size(); ++i) {
            const double t = double(i - start) / rate;
            const double tone = std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.12 * std::sin(3.0 * phase);
            double envelope = std::min(t / 0.003, 1.0) * std::exp(-t / 0.09) * 0.55;
            const double remaining = kSparkleSeconds - double(i) / rate;
            if (remaining < 0.02) envelope *= remaining / 0.02;
            mix[i] += float(tone * envelope);
            // A slight shimmer, a few hertz of vibrato.
            phase += 2.0 * kPi * hz * (1.0 + 0.004 * std::sin(2.0 * kPi * 7.0 * t)) / rate;
        }
    }
    return toClip("rainbow", mix, 0.6);
}
engine::Clip makeGameOverStream() { return madeOnFirstPlay("gameOver", gameOverLength(), &makeGameOverClip); }

engine::Clip makeFruitClip() {
    // A sine with a little second and third harmonic sounds bright without the harshness of a
    // square; the pitch climbs an octave in the first few tens of milliseconds.
    const double seconds = kFruitSeconds;
    const double rate = kSampleRate;
    Mix mix(fruitLength());
    double phase = 0.0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        double t = double(i) / rate;
        double hz = midiToHz(76.0) * std::pow(2.0, std::min(t / 0.05, 1.0));
        double tone = std::sin(phase) + 0.25 * std::sin(2.0 * phase) + 0.1 * std::sin(3.0 * phase);
        double envelope = std::min(t / 0.003, 1.0) * std::exp(-t / 0.035);
        double remaining = seconds - t;
        if (remaining < 0.01) {
            envelope *= remaining / 0.01;
        }
        mix[i] = float(tone * envelope);
        phase += 2.0 * kPi * hz / rate;
    }
    return toClip("fruit", mix, 0.6);
}

engine::Clip makeGameOverClip() {
    // Three falling steps of a minor triad, the last one sagging further and wavering, on a
    // muted square so it reads as sad rather than harsh.
    // clang-format off
    const Instrument voice{.pulseMix = 0.5, .duty = 0.5, .cutoffHz = 1800.0, .attack = 0.01, .decay = 0.3,
                           .sustain = 0.6, .release = 0.05, .vibratoDepth = 0.012, .vibratoDelay = 0.15};
    // clang-format on
    Mix mix(gameOverLength());
    std::size_t at = 0;
    for (const Step& step : kGameOverSteps) {
        std::size_t length = std::size_t(step.seconds * kSampleRate);
        renderNote(mix, at, length, step.pitch, step.glide, 1.0, voice);
        at += length;
    }
    return toClip("gameOver", mix, 0.55);
}

namespace {

// The loop's loudest mixed value before scaling. The scale must be known before the first bar
// is heard, so it is fixed here; the tests check that the tune still peaks where it should.
constexpr float kMusicLoudest = 0x1.f79a68p-2f;  // 0.491799951
constexpr double kMusicPeak = 0.5;

// Makes the music a bar at a time, each bar the same samples the whole loop would have: the
// melody's notes are added as their bar comes (one that runs on into the next bar leaves its
// tail in the window), then the bar's accompaniment and percussion, in the same order. A bar is
// planned as a list of jobs (a note, a drum hit) as soon as the last one is out, and the jobs
// can be run ahead one at a time, so that making a bar never has to stall one frame.
class MusicSynth {
public:
    static constexpr std::size_t kBarSamples = kStep * kStepsPerBar;
    static constexpr std::size_t kLength = kBarSamples * kBars;

    MusicSynth() : mix_(2 * kBarSamples), melody_(parseMelody(kMelody)) {
        mix_.total = kLength;
        plan(0);
    }

    // The next bar's samples, scaled to 16 bits; after the last bar the loop starts again.
    void nextBar(std::vector<std::int16_t>& out) {
        while (work()) {
        }
        const double scale = kMusicPeak * 32767.0 / kMusicLoudest;
        out.resize(kBarSamples);
        for (std::size_t i = 0; i < kBarSamples; ++i) out[i] = toSample(mix_.data[i], scale);
        bar_ = (bar_ + 1) % kBars;
        if (bar_ == 0) {
            std::fill(mix_.data.begin(), mix_.data.end(), 0.0f);
            mix_.origin = 0;
            noise_ = Noise();
            note_ = 0;
        } else {
            std::copy(mix_.data.begin() + kBarSamples, mix_.data.end(), mix_.data.begin());
            std::fill(mix_.data.begin() + kBarSamples, mix_.data.end(), 0.0f);
            mix_.origin += kBarSamples;
        }
        plan(bar_);
    }

    // Runs the next job of the coming bar; false once the bar is made.
    bool work() {
        if (next_ == jobs_.size()) return false;
        run(jobs_[next_++]);
        return true;
    }
    bool made() const { return next_ == jobs_.size(); }

private:
    struct Job {
        enum class Kind : std::uint8_t { Note, Kick, Snare, Hat } kind;
        std::size_t start = 0;
        std::size_t length = 0;
        int pitch = 0;
        double gain = 0;
        int instrument = 0;  // lead, arpeggio, bass
    };

    void plan(int bar) {
        jobs_.clear();
        next_ = 0;
        const std::size_t barSamples = kBarSamples;
        const std::size_t barEnd = (bar + 1) * kBarSamples;
        for (; note_ < melody_.size() && melody_[note_].step * kStep < barEnd; ++note_) {
            const Note& note = melody_[note_];
            jobs_.push_back({Job::Kind::Note, note.step * kStep, note.steps * kStep, note.pitch, 0.30, 0});
        }
        const Chord& chord = kProgression[bar];
        const int section = bar / 4;
        const bool bridge = section == 2;
        const std::size_t barStart = std::size_t(bar) * barSamples;

        // The bridge swaps the rising arpeggio for a broken one, and the opening section keeps
        // it quieter, so each pass through the loop has some light and shade.
        static constexpr int kRising[] = {0, 1, 2, 3, 2, 1, 0, 1};
        static constexpr int kBroken[] = {0, 2, 1, 2, 3, 2, 1, 2};
        const int* pattern = bridge ? kBroken : kRising;
        const double arpGain = section == 0 ? 0.08 : 0.11;
        for (int step = 0; step < kStepsPerBar; ++step) {
            int index = pattern[step % 8];
            int pitch = index == 3 ? chord.tones[0] + 12 : chord.tones[index];
            jobs_.push_back({Job::Kind::Note, barStart + step * kStep, kStep, pitch, arpGain, 1});
        }

        // The bass bounces between octaves on eighths, and walks root and fifth in quarters in
        // the bridge.
        if (bridge) {
            const int walk[] = {0, 7, 12, 7};
            for (int beat = 0; beat < 4; ++beat)
                jobs_.push_back({Job::Kind::Note, barStart + beat * 4 * kStep, 4 * kStep - kStep / 4,
                                 chord.bass + walk[beat], 0.32, 2});
        } else {
            for (int eighth = 0; eighth < 8; ++eighth)
                jobs_.push_back({Job::Kind::Note, barStart + eighth * 2 * kStep, 2 * kStep - kStep / 3,
                                 chord.bass + (eighth % 2 ? 12 : 0), 0.30, 2});
        }

        // Light percussion: a pitched-down sine kick on beats one and three, a short noise hat
        // on the off-beats, and a noise snare on two and four except in the bridge.
        for (int beat = 0; beat < 4; ++beat) {
            const std::size_t beatStart = barStart + beat * 4 * kStep;
            if (beat % 2 == 0)
                jobs_.push_back({Job::Kind::Kick, beatStart});
            else if (!bridge)
                jobs_.push_back({Job::Kind::Snare, beatStart});
            jobs_.push_back({Job::Kind::Hat, beatStart + 2 * kStep});
        }
    }

    void run(const Job& job) {
        Mix& mix = mix_;
        Noise& noise = noise_;
        switch (job.kind) {
            case Job::Kind::Note: {
                const Instrument& instrument = job.instrument == 0 ? lead_ : job.instrument == 1 ? arp_ : bass_;
                renderNote(mix, job.start, job.length, job.pitch, 0.0, job.gain, instrument,
                           job.instrument == 0 ? &leadVibrato_ : nullptr);
                break;
            }
            case Job::Kind::Kick: {
                const std::vector<float>& kick = kickHit();
                for (std::size_t i = 0; i < kick.size(); ++i) mix[job.start + i] += kick[i];
                break;
            }
            case Job::Kind::Snare: {
                const Shape& snare = snareShape();
                double smoothed = 0.0;
                for (std::size_t i = 0; i < snare.envelope.size(); ++i) {
                    smoothed += 0.5 * (noise.next() - smoothed);
                    mix[job.start + i] += float(0.10 * snare.envelope[i] * (smoothed + snare.body[i]));
                }
                break;
            }
            case Job::Kind::Hat: {
                const Shape& hat = hatShape();
                double previous = 0.0;
                for (std::size_t i = 0; i < hat.envelope.size(); ++i) {
                    double white = noise.next();
                    double bright = 0.5 * (white - previous);
                    previous = white;
                    mix[job.start + i] += float(0.05 * hat.envelope[i] * bright);
                }
                break;
            }
        }
    }

    // Every drum hit is the same but for its noise: what depends on the time alone is worked
    // out at the first hit of its kind and kept. The kick, a pitched-down sine, is kept whole.
    struct Shape {
        std::vector<double> envelope;
        std::vector<double> body;
    };

    const std::vector<float>& kickHit() {
        if (kick_.empty()) {
            kick_.resize(std::size_t(0.18 * kSampleRate));
            double phase = 0.0;
            for (std::size_t i = 0; i < kick_.size(); ++i) {
                double t = double(i) / kSampleRate;
                double hz = 50.0 + 110.0 * std::exp(-t / 0.03);
                double envelope = std::min(t / 0.002, 1.0) * std::exp(-t / 0.06) * std::min((0.18 - t) / 0.02, 1.0);
                kick_[i] = float(0.22 * envelope * std::sin(phase));
                phase += 2.0 * kPi * hz / kSampleRate;
            }
        }
        return kick_;
    }

    // Fills `shape` at its first use, `seconds` of samples, each by `add(shape, t)` at its time.
    template <class Add>
    static const Shape& shaped(Shape& shape, double seconds, Add add) {
        if (shape.envelope.empty())
            for (std::size_t i = 0; i < std::size_t(seconds * kSampleRate); ++i) add(shape, double(i) / kSampleRate);
        return shape;
    }

    const Shape& snareShape() {
        return shaped(snare_, 0.12, [](Shape& s, double t) {
            s.body.push_back(0.4 * std::sin(2.0 * kPi * 190.0 * t));
            s.envelope.push_back(std::min(t / 0.002, 1.0) * std::exp(-t / 0.04) * std::min((0.12 - t) / 0.02, 1.0));
        });
    }

    const Shape& hatShape() {
        return shaped(hat_, 0.05, [](Shape& s, double t) {
            s.envelope.push_back(std::min(t / 0.001, 1.0) * std::exp(-t / 0.015) * std::min((0.05 - t) / 0.01, 1.0));
        });
    }

    Mix mix_;
    std::vector<Note> melody_;
    std::vector<double> leadVibrato_;
    std::vector<float> kick_;
    Shape snare_;
    Shape hat_;
    std::size_t note_ = 0;
    Noise noise_;
    int bar_ = 0;
    std::vector<Job> jobs_;
    std::size_t next_ = 0;
    // clang-format off
    Instrument lead_{.pulseMix = 0.6, .duty = 0.5, .cutoffHz = 3000.0, .attack = 0.008, .decay = 0.25,
                     .sustain = 0.55, .release = 0.03, .vibratoDepth = 0.003, .vibratoDelay = 0.2};
    Instrument arp_{.pulseMix = 1.0, .duty = 0.25, .cutoffHz = 2500.0, .attack = 0.003, .decay = 0.05,
                    .sustain = 0.1, .release = 0.01};
    // A little muted pulse in the bass gives it harmonics a phone speaker can reproduce; a
    // pure triangle that low would vanish on one.
    Instrument bass_{.pulseMix = 0.35, .duty = 0.5, .cutoffHz = 1500.0, .attack = 0.005, .decay = 0.15,
                     .sustain = 0.7, .release = 0.02};
    // clang-format on
};

class MusicStream final : public engine::ClipStream {
public:
    std::size_t read(std::int16_t* out, std::size_t count) override {
        std::size_t done = 0;
        while (done < count && played_ < MusicSynth::kLength) {
            if (at_ == bar_.size()) {
                synth_.nextBar(bar_);
                at_ = 0;
            }
            const std::size_t n = std::min(count - done, bar_.size() - at_);
            std::copy_n(bar_.begin() + static_cast<std::ptrdiff_t>(at_), n, out + done);
            at_ += n;
            done += n;
            played_ += n;
        }
        return done;
    }
    std::size_t readyAhead() const override {
        return bar_.size() - at_ + (synth_.made() ? MusicSynth::kBarSamples : 0);
    }
    bool workAhead() override { return synth_.work(); }
    void rewind() override {
        // At the loop's end the synth has already begun the loop again.
        if (played_ == MusicSynth::kLength && at_ == bar_.size()) {
            played_ = 0;
            return;
        }
        synth_ = MusicSynth();
        bar_.clear();
        at_ = 0;
        played_ = 0;
    }

private:
    MusicSynth synth_;
    std::vector<std::int16_t> bar_;
    std::size_t at_ = 0;
    std::size_t played_ = 0;
};

}  // namespace

engine::Clip makeMusicStream() {
    engine::Clip clip;
    clip.name = "music";
    clip.sampleRate = kSampleRate;
    clip.streamLength = MusicSynth::kLength;
    clip.openStream = [] { return std::make_unique<MusicStream>(); };
    return clip;
}

engine::Clip makeMusicClip() {
    engine::Clip clip = makeMusicStream();
    clip.samples.resize(clip.streamLength);
    clip.openStream()->read(clip.samples.data(), clip.samples.size());
    clip.openStream = nullptr;
    clip.streamLength = 0;
    return clip;
}

int clipRate() { return kSampleRate; }

}  // namespace game::audio
