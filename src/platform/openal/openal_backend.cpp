#include "platform/openal/openal_backend.h"

// Linux and emscripten put the headers under AL/, while CMake's OpenAL finder points the
// include path at that folder itself, so either spelling has to work.
#if __has_include(<AL/al.h>)
#include <AL/al.h>
#include <AL/alc.h>
#else
#include <al.h>
#include <alc.h>
#endif

#if __has_include(<AL/efx.h>)
#include <AL/efx.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#elif __has_include(<AL/alext.h>)
#include <AL/alext.h>
#else
#include <alext.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace platform::openal {

namespace {

// The game mixes its voices itself into one stream, so OpenAL plays a single mono source.
constexpr ALCint kMonoSources = 1;

#ifndef AL_FORMAT_MONO_FLOAT32
#define AL_FORMAT_MONO_FLOAT32 0x10010
#endif

using Log = std::function<void(const std::string&)>;

// Pauses and resumes a device's mixing, where the device can (ALC_SOFT_pause_device).
struct DevicePause {
    void (*pause)(ALCdevice*) = nullptr;
    void (*resume)(ALCdevice*) = nullptr;
};

// How long one call may spend making a stream's samples ahead of playback.
constexpr std::chrono::microseconds kMakingPerCall{2000};

// The samples of one clip, shared by every voice that plays it: held whole, or made from the
// clip's stream as far as playback has needed, and kept once whole, so that a clip is made once
// however often it plays.
struct ClipSamples {
    std::vector<std::int16_t> data;
    std::size_t length = 0;  // the whole clip's; shrinks if its stream ends early
    int rate = 0;
    std::unique_ptr<engine::ClipStream> stream;  // until the clip is whole

    bool whole() const { return data.size() >= length; }

    // Reads the clip up to `upTo` samples in all: what the stream holds ready costs a copy, the
    // rest is made now.
    void readTo(std::size_t upTo) {
        upTo = std::min(upTo, length);
        if (!stream || upTo <= data.size()) return;
        const std::size_t had = data.size();
        data.resize(upTo);
        const std::size_t got = stream->read(data.data() + had, upTo - had);
        data.resize(had + got);
        if (got < upTo - had) length = data.size();
        if (whole()) stream.reset();
    }

    // Makes ahead for at most `budget`, then takes whatever the stream holds ready. The clock is
    // read only when there is something to make: in a browser each reading is a call out to the
    // page, and most frames have nothing to make.
    void workAhead(std::chrono::microseconds budget) {
        if (!stream) return;
        if (stream->workAhead()) {
            const auto until = std::chrono::steady_clock::now() + budget;
            while (std::chrono::steady_clock::now() < until && stream->workAhead()) {
            }
        }
        readTo(data.size() + std::min(stream->readyAhead(), length - data.size()));
    }
};

// Plays every voice the game asks for through one queued stream that it mixes itself, ahead of
// playback, with plain multiply-adds at gains worked out once per voice. A change (a sound
// started or stopped) holds the source where it is and mixes the queue again from that very
// sample, so a sound starts at once however far ahead the queue reaches.
class OpenAlBackend final : public engine::AudioBackend {
public:
    OpenAlBackend(ALCdevice* device, ALCcontext* context, Log log, DevicePause pause = {})
        : device_(device), context_(context), log_(std::move(log)), pause_(pause) {
        alGetError();
        alGenSources(1, &source_);
        if (alGetError() != AL_NO_ERROR) {
            source_ = 0;
            warnOnce("audio: OpenAL gave no source; the game plays silently");
        } else {
            // Relative at the listener's origin keeps the stream at full, centred level whatever
            // the listener does, since the game has no positional audio.
            alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSourcei(source_, AL_LOOPING, AL_FALSE);
#ifdef AL_SOFT_source_resampler
            const ALint resampler = linearResampler();
            if (resampler >= 0) alSourcei(source_, AL_SOURCE_RESAMPLER_SOFT, resampler);
#endif
        }
        float_ = alIsExtensionPresent("AL_EXT_float32") == AL_TRUE;
        // Nothing sounds yet.
        followSilence();
    }

    OpenAlBackend(const OpenAlBackend&) = delete;
    OpenAlBackend& operator=(const OpenAlBackend&) = delete;

    ~OpenAlBackend() override {
        // The source goes first because OpenAL refuses to delete a buffer a source still holds.
        if (source_ != 0) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
        }
        for (const Piece& piece : queued_) spare_.push_back(piece.buffer);
        if (!spare_.empty()) alDeleteBuffers(static_cast<ALsizei>(spare_.size()), spare_.data());
        if (alcGetCurrentContext() == context_) {
            alcMakeContextCurrent(nullptr);
        }
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    int createSource() override {
        voices_.emplace(next_, Voice{});
        return next_++;
    }

    void destroySource(int source) override {
        auto it = voices_.find(source);
        if (it == voices_.end()) return;
        const bool sounded = it->second.active;
        if (sounded) {
            const std::int64_t head = hold();
            voices_.erase(it);
            rebuild(head);
        } else {
            voices_.erase(it);
        }
        followSilence();
    }

    void play(int source, const engine::Clip& clip, bool loop, float volume) override {
        Voice* voice = find(source);
        if (voice == nullptr || source_ == 0) return;
        // What the voice played is cut off.
        voice->active = false;
        std::shared_ptr<ClipSamples> samples = samplesOf(clip);
        if (!samples) {
            const std::int64_t head = hold();
            rebuild(head);
            followSilence();
            return;
        }
        // An idle stream takes the rate of what it plays first, so that OpenAL resamples it
        // (by linear interpolation) and the mixer rarely has to.
        if (queued_.empty() && !anyActive()) {
            rate_ = samples->rate;
            queueFrom_ = mixedTo_ = 0;
        }
        const std::int64_t head = hold();
        voice->clip = std::move(samples);
        voice->loop = loop;
        voice->step = double(voice->clip->rate) / rate_;
        // OpenAL holds a source's gain to at most 1.
        voice->gain = (std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f) / 32768.0f;
        voice->start = head;
        voice->active = true;
        // At another rate the mixer interpolates, which wants the whole clip at hand.
        if (voice->step != 1.0) voice->clip->readTo(voice->clip->length);
        voice->clip->workAhead(kMakingPerCall);
        // A stream with too little made waits for it, rather than making it all now: the first
        // gesture, which opens the audio, must not wait for a bar of music.
        voice->waiting = !readyToStart(*voice);
        rebuild(head);
    }

    void stop(int source) override {
        Voice* voice = find(source);
        if (voice == nullptr || !voice->active) return;
        const std::int64_t head = hold();
        voice->active = false;
        rebuild(head);
        followSilence();
    }

    bool isPlaying(int source) const override {
        const Voice* voice = find(source);
        if (voice == nullptr || !voice->active) return false;
        // During the pause nothing is audibly playing, yet the game must still see the sounds
        // that will carry on, or it would restart its music the moment it pauses: the stream's
        // clock stands still then, and the sounds still ahead of it are playing.
        return voice->waiting || voice->loop || playhead() < end(*voice);
    }

    double position(int source) const override {
        const Voice* voice = find(source);
        if (voice == nullptr || !voice->active || voice->waiting || rate_ <= 0) return 0.0;
        const std::int64_t into = playhead() - voice->start;
        if (into <= 0) return 0.0;
        const double at = double(into) * voice->step;
        const double length = double(voice->clip->length);
        if (voice->loop)
            return (voice->step == 1.0 ? double(into % std::int64_t(length)) : std::fmod(at, length)) /
                   voice->clip->rate;
        return at < length ? at / voice->clip->rate : 0.0;
    }

    void advance(double realSeconds) override {
        if (source_ == 0) return;
        // Streams still being made are made a little further at each call.
        bool started = false;
        for (auto& [id, voice] : voices_) {
            if (!voice.active || voice.clip->whole()) continue;
            voice.clip->workAhead(kMakingPerCall);
            if (voice.waiting && readyToStart(voice)) started = true;
        }
        if (started) {
            const std::int64_t head = hold();
            for (auto& [id, voice] : voices_) {
                if (!voice.waiting || !readyToStart(voice)) continue;
                voice.waiting = false;
                voice.start = head;
            }
            rebuild(head);
        } else if (!paused_) {
            // The queue is looked at when its oldest piece has played, not at every frame: a
            // frame with only the music sounding asks OpenAL nothing.
            untilRefill_ -= realSeconds;
            if (untilRefill_ <= 0) {
                reclaim();
                const bool had = !queued_.empty();
                const std::int64_t head = playhead();
                topUp(head);
                // A queue that ran dry stopped its source and was taken back whole; fed again,
                // it plays on.
                if (!had && !queued_.empty()) startSource();
                untilRefill_ = queued_.empty() || !moreToMix() ? kNoRefill : secondsToNextPiece(head);
                // A queue that reaches only as far as a stream is made is looked at more often.
                for (const auto& [id, voice] : voices_)
                    if (voice.active && !voice.clip->whole()) untilRefill_ = std::min(untilRefill_, kMakingLookSeconds);
            }
        }
        followSilence();
    }

    double secondsUntilRefill() const override {
        double due = std::numeric_limits<double>::infinity();
        if (source_ == 0 || rate_ <= 0) return due;
        for (const auto& [id, voice] : voices_) {
            // A stream being made, or waiting to be, is made a little further at each call.
            if (voice.active && !voice.clip->whole()) due = std::min(due, kMakingLookSeconds);
        }
        if (paused_) return due;
        const std::int64_t head = playhead();
        if (moreToMix()) {
            // The next look is when the oldest queued piece has played and can be mixed again.
            due = std::min(due, secondsToNextPiece(head));
        }
        if (pause_.pause && mixing_) {
            // The device can rest once the last sound ends, if someone looks then.
            for (const auto& [id, voice] : voices_) {
                if (!voice.active || voice.waiting || voice.loop) continue;
                due = std::min(due, double(std::max<std::int64_t>(end(voice) - head, 0)) / rate_ + kSilenceLookSeconds);
            }
        }
        return due;
    }

    void setPaused(bool paused) override {
        if (paused == paused_ || source_ == 0) {
            paused_ = paused;
            return;
        }
        if (paused) {
            if (state() == AL_PLAYING) alSourcePause(source_);
            paused_ = true;
            followSilence();
            return;
        }
        paused_ = false;
        untilRefill_ = 0;
        // The queue resumes where it was held, with whatever started during the pause mixed in
        // from that very sample.
        topUp(playhead());
        if (!queued_.empty()) startSource();
    }

    // OpenAL Soft's linear resampler, its own default, asked for by name so that a sinc one
    // chosen in a user's configuration does not cost the game's stream more; -1 where
    // resamplers cannot be chosen.
    static ALint linearResampler() {
#ifdef AL_SOFT_source_resampler
        if (alIsExtensionPresent("AL_SOFT_source_resampler") != AL_TRUE) return -1;
        auto nameOf = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
        if (!nameOf) return -1;
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; i < count; ++i) {
            const ALchar* name = nameOf(AL_RESAMPLER_NAME_SOFT, i);
            if (name && std::string_view(name) == "Linear") return i;
        }
#endif
        return -1;
    }

    // Whether the device mixes now: it rests while nothing sounds.
    bool mixing() const { return mixing_; }

    int deviceRate() const {
        ALCint rate = 0;
        alcGetIntegerv(device_, ALC_FREQUENCY, 1, &rate);
        return rate;
    }

private:
    // The stream is mixed this far ahead of playback, in pieces this long: a piece played is
    // taken back and a new one mixed. A change mixes the queue again from the sample playing, so
    // neither is a latency; long pieces let a still screen with music sleep between them.
    static constexpr double kAheadSeconds = 2.0;
    static constexpr double kPieceSeconds = 0.5;
    // Sounds that all end within this are mixed to their end at once, so that nothing needs
    // looking at before the last of them ends.
    static constexpr double kTailSeconds = 2.0;
    // How long after a sound's end the backend looks whether the device may rest.
    static constexpr double kSilenceLookSeconds = 0.05;
    // How often a stream still being made is made further.
    static constexpr double kMakingLookSeconds = 0.25;
    static constexpr double kNoRefill = std::numeric_limits<double>::infinity();
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    // A clip is identified by its name and shape; the game makes each clip once at start-up,
    // so this is enough to hold every clip's samples once however often it is played.
    using ClipKey = std::tuple<std::string, std::size_t, int>;
    static ClipKey keyOf(const engine::Clip& clip) { return {clip.name, clip.length(), clip.sampleRate}; }

    struct Voice {
        std::shared_ptr<ClipSamples> clip;
        // The stream's sample at which the clip's first one plays.
        std::int64_t start = 0;
        bool loop = false;
        // Played, and neither stopped nor seen to end.
        bool active = false;
        // A stream with too little made yet: it starts once there is enough.
        bool waiting = false;
        // The clip's samples to one of the stream's, 1 at the stream's own rate.
        double step = 1.0;
        // The volume, over the 16-bit samples' full scale.
        float gain = 0.0f;
    };

    struct Piece {
        ALuint buffer = 0;
        std::size_t samples = 0;
    };

    // The stream's sample after a voice's last one.
    std::int64_t end(const Voice& v) const {
        if (v.loop) return kNever;
        const double length = double(v.clip->length);
        return v.start + (v.step == 1.0 ? std::int64_t(length) : std::int64_t(std::ceil(length / v.step)));
    }

    bool readyToStart(const Voice& v) const {
        return v.clip->whole() || v.clip->data.size() >= std::size_t(kPieceSeconds * v.clip->rate);
    }

    bool anyActive() const {
        return std::any_of(voices_.begin(), voices_.end(), [](const auto& entry) { return entry.second.active; });
    }

    // Whether some voice still sounds past what is queued.
    bool moreToMix() const {
        return std::any_of(voices_.begin(), voices_.end(), [this](const auto& entry) {
            const Voice& v = entry.second;
            return v.active && !v.waiting && end(v) > mixedTo_;
        });
    }

    static std::int64_t samplesIn(double seconds, int rate) { return std::int64_t(seconds * rate); }

    // The stream's sample now playing: the queue's oldest piece counts from its start.
    std::int64_t playhead() const {
        if (queued_.empty() || source_ == 0) return mixedTo_;
        const ALint st = state();
        if (st == AL_STOPPED) return mixedTo_;  // it played all it had
        ALint offset = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        return std::min(queueFrom_ + std::max<std::int64_t>(offset, 0), mixedTo_);
    }

    // Holds the source where it is, so that the queue can be mixed again from that sample;
    // returns it.
    std::int64_t hold() {
        if (queued_.empty() || source_ == 0) return mixedTo_;
        if (!paused_ && state() == AL_PLAYING) alSourcePause(source_);
        return playhead();
    }

    // Lets the queue go and mixes it again from `head`, the sample the source was held at.
    void rebuild(std::int64_t head) {
        if (source_ == 0) return;
        if (!queued_.empty()) {
            // Rewinding after the stop puts the source in its initial state, so that a queue
            // mixed during the global pause waits at its start.
            alSourceStop(source_);
            alSourceRewind(source_);
            alSourcei(source_, AL_BUFFER, 0);
            for (const Piece& piece : queued_) spare_.push_back(piece.buffer);
            queued_.clear();
        }
        queueFrom_ = mixedTo_ = head;
        untilRefill_ = 0;
        topUp(head);
        if (!paused_ && !queued_.empty()) startSource();
    }

    // Takes back the pieces played.
    void reclaim() {
        if (queued_.empty()) return;
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0 && !queued_.empty(); --processed) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source_, 1, &buffer);
            queueFrom_ += std::int64_t(queued_.front().samples);
            spare_.push_back(queued_.front().buffer);
            queued_.pop_front();
        }
    }

    // Real seconds from `head` until the oldest queued piece has played and can be taken back.
    double secondsToNextPiece(std::int64_t head) const {
        const std::int64_t next = queued_.empty() ? head : queueFrom_ + std::int64_t(queued_.front().samples);
        return double(std::max<std::int64_t>(next - head, 0)) / rate_;
    }

    // How far ahead of `head` the stream should be mixed; `exact` tells a target that is where
    // the last sound ends or where a stream's making has got to, rather than a reach ahead.
    std::int64_t mixTarget(std::int64_t head, bool& exact) {
        std::int64_t last = head;
        for (const auto& [id, v] : voices_)
            if (v.active && !v.waiting) last = std::max(last, end(v));
        std::int64_t target = last == kNever || last - head > samplesIn(kTailSeconds, rate_)
                                  ? head + samplesIn(kAheadSeconds, rate_)
                                  : last;
        exact = target == last;
        // A stream still being made is mixed only as far as it is made, unless that leaves less
        // than a piece ahead: then the rest of the piece is made now, whatever it costs.
        const std::int64_t least = head + samplesIn(kPieceSeconds, rate_);
        for (auto& [id, v] : voices_) {
            if (!v.active || v.waiting || v.clip->whole()) continue;
            std::int64_t made = v.start + std::int64_t(v.clip->data.size());
            if (made < std::min(target, least)) {
                v.clip->readTo(std::size_t(std::min(target, least) - v.start));
                made = v.clip->whole() ? end(v) : v.start + std::int64_t(v.clip->data.size());
            }
            if (!v.clip->whole() && made < target) {
                target = made;
                exact = true;
            }
        }
        return target;
    }

    // Mixes and queues the stream up to its target.
    void topUp(std::int64_t head) {
        if (source_ == 0 || rate_ <= 0) return;
        bool exact = false;
        const std::int64_t target = mixTarget(head, exact);
        const std::int64_t piece = std::max<std::int64_t>(samplesIn(kPieceSeconds, rate_), 1);
        // Whole pieces only, while the queue reaches far enough: a refill after each one played.
        while (mixedTo_ < target && (exact || target - mixedTo_ >= piece || mixedTo_ < head + piece)) {
            if (!queuePiece(std::size_t(std::min(piece, target - mixedTo_)))) break;
        }
    }

    // Mixes the stream's next `n` samples and queues them.
    bool queuePiece(std::size_t n) {
        mix_.assign(n, 0.0f);
        for (const auto& [id, v] : voices_)
            if (v.active && !v.waiting) mixInto(v, mixedTo_, mix_.data(), n);
        ALuint buffer = 0;
        if (!spare_.empty()) {
            buffer = spare_.back();
            spare_.pop_back();
        } else {
            alGetError();
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR) {
                warnOnce("audio: OpenAL gave no buffer to play into; sounds may cut out");
                return false;
            }
        }
        if (float_) {
            alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, mix_.data(), static_cast<ALsizei>(n * sizeof(float)), rate_);
        } else {
            mix16_.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const float s = std::clamp(mix_[i] * 32768.0f, -32768.0f, 32767.0f);
                mix16_[i] = static_cast<std::int16_t>(s < 0 ? s - 0.5f : s + 0.5f);
            }
            alBufferData(buffer, AL_FORMAT_MONO16, mix16_.data(), static_cast<ALsizei>(n * sizeof(std::int16_t)),
                         rate_);
        }
        alSourceQueueBuffers(source_, 1, &buffer);
        queued_.push_back({buffer, n});
        mixedTo_ += std::int64_t(n);
        return true;
    }

    // Adds voice `v`'s part of the stream's samples [from, from + n) to `out`.
    static void mixInto(const Voice& v, std::int64_t from, float* out, std::size_t n) {
        const ClipSamples& clip = *v.clip;
        const std::int64_t to = from + std::int64_t(n);
        std::int64_t t = std::max(from, v.start);
        if (t >= to || clip.length == 0) return;
        const std::int16_t* data = clip.data.data();
        const float gain = v.gain;
        if (v.step == 1.0) {
            const auto length = std::int64_t(clip.length);
            std::int64_t at = t - v.start;
            if (!v.loop && at >= length) return;
            if (v.loop) at %= length;
            // What is made of a clip still being made bounds the loop's first round.
            const auto held = std::int64_t(clip.data.size());
            while (t < to) {
                const std::int64_t count = std::min({to - t, length - at, held - at});
                if (count <= 0) return;
                float* o = out + (t - from);
                const std::int16_t* s = data + at;
                for (std::int64_t i = 0; i < count; ++i) o[i] += gain * float(s[i]);
                t += count;
                at += count;
                if (at < length) return;
                if (!v.loop) return;
                at = 0;
            }
            return;
        }
        // Another rate: linear interpolation at a fixed step over the whole clip.
        const double length = double(clip.data.size());
        if (length == 0) return;
        double at = double(t - v.start) * v.step;
        if (v.loop) at = std::fmod(at, length);
        for (; t < to; ++t, at += v.step) {
            if (at >= length) {
                if (!v.loop) return;
                at -= length;
            }
            const auto i = std::size_t(at);
            const float a = float(data[i]);
            const float b = i + 1 < clip.data.size() ? float(data[i + 1]) : v.loop ? float(data[0]) : 0.0f;
            out[t - from] += gain * (a + (b - a) * float(at - double(i)));
        }
    }

    // Plays the source, waking the device first if it rests.
    void startSource() {
        if (!mixing_ && pause_.resume) pause_.resume(device_);
        mixing_ = true;
        alSourcePlay(source_);
    }

    // Notes the sounds that came to their end, and rests the device when nothing sounds, since
    // a running device mixes (and, in some drivers, writes) silence for as long as it runs.
    void followSilence() {
        // Only a sound played once can have come to its end, so only then is OpenAL asked
        // where the stream is.
        const bool once = std::any_of(voices_.begin(), voices_.end(), [](const auto& entry) {
            return entry.second.active && !entry.second.waiting && !entry.second.loop;
        });
        const std::int64_t head = once ? playhead() : 0;
        bool sounding = false;
        for (auto& [id, voice] : voices_) {
            if (!voice.active || voice.waiting) continue;
            if (!voice.loop && head >= end(voice))
                voice.active = false;
            else
                sounding = true;
        }
        if (!pause_.pause) return;
        // Under the global pause nothing sounds.
        if ((sounding && !paused_) || !mixing_) return;
        if (!paused_ && !queued_.empty()) rebuild(once ? head : playhead());
        pause_.pause(device_);
        mixing_ = false;
    }

    Voice* find(int source) {
        auto it = voices_.find(source);
        return it == voices_.end() ? nullptr : &it->second;
    }

    const Voice* find(int source) const {
        auto it = voices_.find(source);
        return it == voices_.end() ? nullptr : &it->second;
    }

    ALint state() const {
        ALint value = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &value);
        return value;
    }

    std::shared_ptr<ClipSamples> samplesOf(const engine::Clip& clip) {
        if (clip.sampleRate <= 0 || clip.length() == 0) return nullptr;
        ClipKey key = keyOf(clip);
        auto it = clips_.find(key);
        if (it != clips_.end()) return it->second;
        auto samples = std::make_shared<ClipSamples>();
        samples->rate = clip.sampleRate;
        samples->length = clip.length();
        if (clip.streamed()) {
            samples->stream = clip.openStream();
            if (!samples->stream) return nullptr;
            samples->data.reserve(samples->length);
        } else {
            samples->data = clip.samples;
        }
        clips_.emplace(std::move(key), samples);
        return samples;
    }

    void warnOnce(const std::string& line) {
        if (warned_.insert(line).second && log_) {
            log_(line);
        }
    }

    ALCdevice* device_;
    ALCcontext* context_;
    Log log_;
    DevicePause pause_;
    ALuint source_ = 0;
    bool float_ = false;
    std::map<int, Voice> voices_;
    std::map<ClipKey, std::shared_ptr<ClipSamples>> clips_;
    std::set<std::string> warned_;
    int next_ = 1;
    bool paused_ = false;
    bool mixing_ = true;  // a device mixes from the moment it opens
    // The stream: its rate, the sample its oldest queued piece starts at, the one after the
    // last queued, the pieces queued in order and the buffers free for more.
    int rate_ = 0;
    std::int64_t queueFrom_ = 0;
    std::int64_t mixedTo_ = 0;
    // Real seconds until the queue is looked at again.
    double untilRefill_ = 0;
    std::deque<Piece> queued_;
    std::vector<ALuint> spare_;
    std::vector<float> mix_;
    std::vector<std::int16_t> mix16_;
};

}  // namespace

bool deviceMixing(const engine::AudioBackend& backend) {
    const auto* openAl = dynamic_cast<const OpenAlBackend*>(&backend);
    return openAl == nullptr || openAl->mixing();
}

int deviceRate(const engine::AudioBackend& backend) {
    const auto* openAl = dynamic_cast<const OpenAlBackend*>(&backend);
    return openAl == nullptr ? 0 : openAl->deviceRate();
}

namespace {

// Makes a context on `device` and the current one; closes the device and says why when it cannot.
ALCcontext* openContext(ALCdevice* device, const std::vector<ALCint>& format,
                        const std::function<void(const std::string&)>& off) {
    // The game plays a handful of mono sources and no effects; OpenAL's defaults make room for
    // hundreds of sources with effect sends, which costs megabytes for nothing.
    std::vector<ALCint> attributes = format;
    attributes.insert(attributes.end(), {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, 1});
#ifdef ALC_MAX_AUXILIARY_SENDS
    attributes.insert(attributes.end(), {ALC_MAX_AUXILIARY_SENDS, 0});
#endif
#ifdef ALC_OUTPUT_LIMITER_SOFT
    attributes.insert(attributes.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
#endif
#ifdef ALC_HRTF_SOFT
    attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
#endif
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (context == nullptr) {
        std::vector<ALCint> plain = format;
        plain.push_back(0);
        context = alcCreateContext(device, format.empty() ? nullptr : plain.data());
    }
    if (context == nullptr) {
        alcCloseDevice(device);
        off("no OpenAL context could be created");
        return nullptr;
    }
    if (alcMakeContextCurrent(context) != ALC_TRUE) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        off("the OpenAL context could not be made current");
        return nullptr;
    }
    return context;
}

std::function<void(const std::string&)> offLine(const std::function<void(const std::string&)>& log) {
    return [log](const std::string& why) {
        if (log) log("audio: " + why + "; audio is off and the game plays silently");
    };
}

}  // namespace

#ifdef __EMSCRIPTEN__
// The browser's OpenAL hands its queues to the page's audio a little ahead, from a timer that
// fires forty times a second on the main thread whatever plays. A quarter of the rate with a
// longer look ahead leaves more slack against a slow frame, and the samples and the times they
// are scheduled at stay the same: each buffer is started where the one before it ends. A play,
// pause or stop still takes effect at once. The timer is made with the context, so this comes first.
// clang-format off
EM_JS(void, jsPaceAudioQueues, (), {
    if (typeof AL === 'undefined') return;
    AL.QUEUE_INTERVAL = 100;
    AL.QUEUE_LOOKAHEAD = 0.3;
});
// clang-format on
#endif

std::unique_ptr<engine::AudioBackend> createOpenAlBackend(std::function<void(const std::string&)> log, int outputRate) {
    const auto off = offLine(log);
    std::vector<ALCint> format;
#ifdef __EMSCRIPTEN__
    jsPaceAudioQueues();
    // The page's audio keeps the rate the browser chose.
    outputRate = 0;
#endif
    if (outputRate > 0) format = {ALC_FREQUENCY, outputRate};
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        off("no OpenAL output device could be opened");
        return nullptr;
    }
    ALCcontext* context = openContext(device, format, off);
    if (context == nullptr) return nullptr;
    DevicePause pause;
#ifdef ALC_SOFT_pause_device
    if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device") == ALC_TRUE) {
        pause.pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
        pause.resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
        if (!pause.pause || !pause.resume) pause = {};
    }
#endif
    return std::make_unique<OpenAlBackend>(device, context, std::move(log), pause);
}

#ifndef __EMSCRIPTEN__
LoopbackOpenAl createLoopbackOpenAlBackend(int rate, std::function<void(const std::string&)> log) {
    const auto off = offLine(log);
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        off("OpenAL has no loopback device");
        return {};
    }
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
    if (device == nullptr || renderSamples == nullptr) {
        if (device) alcCloseDevice(device);
        off("no OpenAL loopback device could be opened");
        return {};
    }
    ALCcontext* context = openContext(
        device, {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, rate},
        off);
    if (context == nullptr) return {};
    LoopbackOpenAl made;
    made.backend = std::make_unique<OpenAlBackend>(device, context, std::move(log));
    made.render = [device, renderSamples](float* out, int samples) { renderSamples(device, out, samples); };
    return made;
}
#endif

}  // namespace platform::openal
