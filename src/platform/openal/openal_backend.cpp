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

// Sources the game may hold at once: the music, the sounds of a scene and those of the next
// while the old scene goes. Past this, createSource logs once and plays silently.
constexpr ALCint kMonoSources = 16;

using Log = std::function<void(const std::string&)>;

// Pauses and resumes a device's mixing, where the device can (ALC_SOFT_pause_device).
struct DevicePause {
    void (*pause)(ALCdevice*) = nullptr;
    void (*resume)(ALCdevice*) = nullptr;
};

class OpenAlBackend final : public engine::AudioBackend {
public:
    OpenAlBackend(ALCdevice* device, ALCcontext* context, Log log, DevicePause pause = {})
        : device_(device), context_(context), log_(std::move(log)), pause_(pause), resampler_(linearResampler()) {
        // Nothing sounds yet.
        followSilence();
    }

    OpenAlBackend(const OpenAlBackend&) = delete;
    OpenAlBackend& operator=(const OpenAlBackend&) = delete;

    ~OpenAlBackend() override {
        // Sources go first because OpenAL refuses to delete a buffer a source still holds.
        for (auto& [id, voice] : voices_) {
            releaseSource(voice);
        }
        voices_.clear();
        for (auto& [key, buffer] : buffers_) {
            if (buffer != 0) {
                alDeleteBuffers(1, &buffer);
            }
        }
        buffers_.clear();
        if (alcGetCurrentContext() == context_) {
            alcMakeContextCurrent(nullptr);
        }
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    int createSource() override {
        int id = next_++;
        Voice voice;
        alGetError();
        alGenSources(1, &voice.source);
        if (alGetError() != AL_NO_ERROR) {
            // Devices cap their sources; the object still gets a handle so the game needs no
            // extra branch, but what it plays there stays silent.
            voice.source = 0;
            warnOnce("audio: OpenAL has no more sources; some sounds will stay silent");
        } else {
            // Relative at the listener's origin keeps every sound at full, centred level
            // whatever the listener does, since the game has no positional audio.
            alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(voice.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
#ifdef AL_SOFT_source_resampler
            if (resampler_ >= 0) alSourcei(voice.source, AL_SOURCE_RESAMPLER_SOFT, resampler_);
#endif
        }
        voices_.emplace(id, std::move(voice));
        return id;
    }

    void destroySource(int source) override {
        auto it = voices_.find(source);
        if (it == voices_.end()) {
            return;
        }
        releaseSource(it->second);
        voices_.erase(it);
        followSilence();
    }

    void play(int source, const engine::Clip& clip, bool loop, float volume) override {
        Voice* voice = find(source);
        if (voice == nullptr || voice->source == 0) {
            return;
        }
        ALuint al = voice->source;
        voice->once = loop ? 0 : clip.seconds();
        voice->active = true;
        // Rewinding after the stop puts the source in its initial state, so a play made during
        // the global pause waits at the very start instead of at the old offset.
        alSourceStop(al);
        alSourceRewind(al);
        voice->held = false;
        // A stopped source lets go of its whole queue at once.
        alSourcei(al, AL_BUFFER, 0);
        voice->forgetStream();
        const ALuint kept = clip.streamed() && loop ? keptLoop(clip) : 0;
        if (clip.streamed() && kept == 0) {
            startStream(*voice, clip, loop);
            alSourcef(al, AL_GAIN, std::isfinite(volume) && volume > 0.0f ? volume : 0.0f);
            if (paused_) {
                voice->held = true;
            } else {
                startSources(1, &al);
            }
            return;
        }
        ALuint buffer = kept != 0 ? kept : bufferFor(clip);
        if (buffer == 0) {
            alSourcei(al, AL_BUFFER, 0);
            voice->active = false;
            return;
        }
        alSourcei(al, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(al, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcef(al, AL_GAIN, std::isfinite(volume) && volume > 0.0f ? volume : 0.0f);
        if (paused_) {
            voice->held = true;
        } else {
            startSources(1, &al);
        }
    }

    void stop(int source) override {
        Voice* voice = find(source);
        if (voice == nullptr) {
            return;
        }
        // Forgetting the hold matters: a sound stopped during the pause must not come back
        // when the pause is lifted.
        voice->held = false;
        voice->active = false;
        if (voice->source != 0) {
            alSourceStop(voice->source);
            if (voice->streaming) alSourcei(voice->source, AL_BUFFER, 0);
        }
        voice->forgetStream();
        followSilence();
    }

    bool isPlaying(int source) const override {
        const Voice* voice = find(source);
        if (voice == nullptr || voice->source == 0) {
            return false;
        }
        // During the pause nothing is audibly playing, yet the game must still see the sounds
        // that will carry on, or it would restart its music the moment it pauses.
        if (paused_) {
            return voice->held;
        }
        // A stream that ran dry for a moment is still playing: the next refill restarts it.
        if (voice->streaming && !voice->ended) return true;
        return state(voice->source) == AL_PLAYING;
    }

    double position(int source) const override {
        const Voice* voice = find(source);
        if (voice == nullptr || voice->source == 0) {
            return 0.0;
        }
        if (voice->streaming) {
            // The source counts from the oldest buffer still queued.
            ALint offset = 0;
            alGetSourcei(voice->source, AL_SAMPLE_OFFSET, &offset);
            const std::size_t at = voice->consumed + static_cast<std::size_t>(std::max(offset, 0));
            return voice->length ? double(at % voice->length) / voice->rate : 0.0;
        }
        ALfloat seconds = 0.0f;
        alGetSourcef(voice->source, AL_SEC_OFFSET, &seconds);
        return seconds;
    }

    void advance(double realSeconds) override {
        for (auto& [id, voice] : voices_) {
            // A stream that gave its last sample needs nothing more until it is played again.
            if (!voice.streaming || voice.ended) continue;
            // A kept loop queued twice over has a whole loop ahead of it: looking once in a
            // while is enough, and every frame would be main-thread time for nothing.
            voice.untilLook -= realSeconds;
            if (voice.whole != 0 && voice.untilLook > 0) continue;
            refill(voice);
            if (voice.whole != 0) voice.untilLook = keptLookSeconds(voice);
        }
        // A sound that came to its end leaves the device nothing to mix.
        if (mixing_) followSilence();
    }

    double secondsUntilRefill() const override {
        double due = std::numeric_limits<double>::infinity();
        for (const auto& [id, voice] : voices_) {
            if (voice.source != 0 && !voice.streaming && !paused_ && voice.once > 0 && pause_.pause && mixing_ &&
                state(voice.source) == AL_PLAYING) {
                // The device can rest once the last sound ends, if someone looks then.
                ALfloat at = 0.0f;
                alGetSourcef(voice.source, AL_SEC_OFFSET, &at);
                due = std::min(due, std::max(voice.once - double(at), 0.0) + kSilenceLookSeconds);
            }
            if (!voice.streaming || voice.ended) continue;
            due = std::min(due, voice.whole != 0 ? std::max(voice.untilLook, 0.0) : kPieceSeconds / 2);
        }
        return due;
    }

    void setPaused(bool paused) override {
        if (paused == paused_) {
            return;
        }
        paused_ = paused;
        std::vector<ALuint> sources;
        if (paused) {
            for (auto& [id, voice] : voices_) {
                if (voice.source != 0 && state(voice.source) == AL_PLAYING) {
                    voice.held = true;
                    sources.push_back(voice.source);
                }
            }
            if (!sources.empty()) {
                alSourcePausev(static_cast<ALsizei>(sources.size()), sources.data());
            }
            followSilence();
        } else {
            // One batched call resumes paused sources where they were and starts the ones
            // played during the pause from their beginning, all in the same mixer step.
            for (auto& [id, voice] : voices_) {
                if (voice.held) {
                    voice.held = false;
                    sources.push_back(voice.source);
                }
            }
            if (!sources.empty()) startSources(static_cast<ALsizei>(sources.size()), sources.data());
        }
    }

    // OpenAL Soft's linear resampler, its own default, asked for by name so that a sinc one
    // chosen in a user's configuration does not cost the game's few mono sounds more; -1 where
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

private:
    // A streamed clip is queued a few short pieces ahead of playback, and each piece played
    // is refilled from the stream and queued again.
    static constexpr int kQueued = 3;
    static constexpr double kPieceSeconds = 0.5;
    // How long one call may spend making a stream's samples ahead of playback.
    static constexpr std::chrono::microseconds kMakingPerCall{2000};

    // A clip is identified by its name and shape; the game makes each clip once at start-up,
    // so this is enough to upload every clip a single time however often it is played.
    using BufferKey = std::tuple<std::string, std::size_t, int>;
    static BufferKey keyOf(const engine::Clip& clip) { return {clip.name, clip.length(), clip.sampleRate}; }

    struct Voice {
        ALuint source = 0;
        // Set while the global pause holds for a source that should sound once it is lifted.
        bool held = false;
        // The length of a clip played once, so that its end can be looked for; 0 when looping.
        double once = 0;
        // Played and not yet seen to end or stopped.
        bool active = false;
        // Streaming: the clip's stream, the voice's own queue buffers and what each holds.
        bool streaming = false;
        std::unique_ptr<engine::ClipStream> stream;
        ALuint queue[kQueued] = {};
        std::size_t queued[kQueued] = {};
        bool inQueue[kQueued] = {};
        std::size_t consumed = 0;  // samples of the buffers already played and taken back
        std::size_t length = 0;
        int rate = 0;
        bool loop = false;
        bool ended = false;  // the stream gave its last sample (never when looping)
        std::vector<std::int16_t> piece;
        // A looping stream's first time round, kept as it is read; once whole it becomes one
        // buffer (`whole`, owned by the backend's buffers) that is queued again and again, so
        // that the later rounds make, copy and upload nothing. `wholeQueued` counts its copies
        // in the queue, `untilLook` the real seconds until the queue is looked at again.
        BufferKey key;
        bool recording = false;
        std::vector<std::int16_t> round;
        ALuint whole = 0;
        int wholeQueued = 0;
        double untilLook = 0;

        void forgetStream() {
            streaming = false;
            stream.reset();
            recording = false;
            round = {};
            whole = 0;
            wholeQueued = 0;
            untilLook = 0;
        }
    };

    // How long after a sound's end the backend looks whether the device may rest.
    static constexpr double kSilenceLookSeconds = 0.05;

    // Two copies of the kept loop queued: the first is played, the second is ahead.
    static constexpr int kWholeQueued = 2;

    static double keptLookSeconds(const Voice& v) { return double(v.length) / v.rate / 2; }

    void startStream(Voice& v, const engine::Clip& clip, bool loop) {
        if (v.queue[0] == 0) {
            alGetError();
            alGenBuffers(kQueued, v.queue);
            if (alGetError() != AL_NO_ERROR) {
                std::fill(std::begin(v.queue), std::end(v.queue), 0);
                warnOnce("audio: could not make buffers to stream '" + clip.name + "'; it will stay silent");
                return;
            }
        }
        v.streaming = true;
        v.stream = clip.openStream();
        v.key = keyOf(clip);
        v.recording = loop && clip.streamLength > 0;
        if (v.recording) v.round.reserve(clip.streamLength);
        v.consumed = 0;
        v.length = clip.streamLength;
        v.rate = clip.sampleRate;
        v.loop = loop;
        v.ended = false;
        v.piece.resize(static_cast<std::size_t>(kPieceSeconds * clip.sampleRate));
        alSourcei(v.source, AL_LOOPING, AL_FALSE);
        std::fill(std::begin(v.inQueue), std::end(v.inQueue), false);
        topUp(v);
    }

    // Queues the stream's next pieces until kQueued are queued, as far as they are made; a
    // stream that makes its samples as it goes makes a little more at each call, so that the
    // first gesture, which opens the audio, does not wait for a bar of music. Only when a single
    // piece is left playing is the next one made at once, whatever it costs.
    void topUp(Voice& v) {
        if (v.whole != 0) {
            for (; v.wholeQueued < kWholeQueued; ++v.wholeQueued) alSourceQueueBuffers(v.source, 1, &v.whole);
            return;
        }
        // The clock is read only when there is something to make: in a browser each reading
        // is a call out to the page, and most frames have nothing to make.
        if (v.stream->workAhead()) {
            const auto until = std::chrono::steady_clock::now() + kMakingPerCall;
            while (std::chrono::steady_clock::now() < until && v.stream->workAhead()) {
            }
        }
        for (;;) {
            const int queued = static_cast<int>(std::count(std::begin(v.inQueue), std::end(v.inQueue), true));
            if (v.ended || queued >= kQueued) return;
            if (queued != 1 && v.stream->readyAhead() < v.piece.size()) return;
            const int i = static_cast<int>(std::find(std::begin(v.inQueue), std::end(v.inQueue), false) - v.inQueue);
            if (!fillAndQueue(v, i)) return;
        }
    }

    // Fills queue buffer `i` with the stream's next piece and queues it; false at the end.
    bool fillAndQueue(Voice& v, int i) {
        std::size_t n = v.stream->read(v.piece.data(), v.piece.size());
        if (v.recording) record(v, n);
        if (v.loop && n < v.piece.size() && keepWhole(v)) {
            // The first round ends in this piece; the kept loop follows it, seam to seam.
            if (n > 0) queuePiece(v, i, n);
            topUp(v);
            return false;
        }
        while (v.loop && n < v.piece.size()) {
            v.stream->rewind();
            const std::size_t more = v.stream->read(v.piece.data() + n, v.piece.size() - n);
            if (more == 0) break;
            n += more;
        }
        if (n == 0) {
            v.ended = true;
            return false;
        }
        queuePiece(v, i, n);
        return true;
    }

    void queuePiece(Voice& v, int i, std::size_t n) {
        alBufferData(v.queue[i], AL_FORMAT_MONO16, v.piece.data(), static_cast<ALsizei>(n * sizeof(std::int16_t)),
                     static_cast<ALsizei>(v.rate));
        v.queued[i] = n;
        v.inQueue[i] = true;
        alSourceQueueBuffers(v.source, 1, &v.queue[i]);
    }

    // Keeps the `n` samples just read into the piece, as long as they are still the first round.
    static void record(Voice& v, std::size_t n) {
        if (v.round.size() + n > v.length) {
            v.recording = false;
            v.round = {};
            return;
        }
        v.round.insert(v.round.end(), v.piece.begin(), v.piece.begin() + static_cast<std::ptrdiff_t>(n));
    }

    // At the end of the first round, makes the kept loop's buffer out of it and lets the stream
    // go; false, to go on making the loop again, when the round is not whole or cannot be held.
    bool keepWhole(Voice& v) {
        const bool whole = v.recording && v.round.size() == v.length;
        v.recording = false;
        if (!whole) {
            v.round = {};
            return false;
        }
        ALuint buffer = 0;
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() == AL_NO_ERROR) {
            alBufferData(buffer, AL_FORMAT_MONO16, v.round.data(),
                         static_cast<ALsizei>(v.round.size() * sizeof(std::int16_t)), static_cast<ALsizei>(v.rate));
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &buffer);
                buffer = 0;
            }
        } else {
            buffer = 0;
        }
        v.round = {};
        if (buffer == 0) return false;
        auto [at, added] = buffers_.emplace(v.key, buffer);
        if (!added && at->second != 0) {
            // Another voice kept the same loop first: share its buffer.
            alDeleteBuffers(1, &buffer);
            buffer = at->second;
        }
        at->second = buffer;
        v.whole = buffer;
        v.wholeQueued = 0;
        v.untilLook = 0;
        v.stream.reset();
        return true;
    }

    void refill(Voice& v) {
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(v.source, 1, &buffer);
            if (buffer == v.whole) {
                v.consumed += v.length;
                --v.wholeQueued;
                continue;
            }
            const int i = static_cast<int>(std::find(std::begin(v.queue), std::end(v.queue), buffer) - v.queue);
            if (i >= kQueued) continue;
            v.consumed += v.queued[i];
            v.inQueue[i] = false;
        }
        topUp(v);
        // A queue that ran dry stops its source; once fed again it plays on.
        if (!v.ended && !paused_ && !v.held && state(v.source) == AL_STOPPED) startSources(1, &v.source);
    }

    // Plays sources, waking the device first if it rests.
    void startSources(ALsizei n, const ALuint* sources) {
        if (!mixing_ && pause_.resume) pause_.resume(device_);
        mixing_ = true;
        if (n == 1)
            alSourcePlay(sources[0]);
        else
            alSourcePlayv(n, sources);
    }

    // Rests the device when no source sounds, since a running device mixes (and, in some
    // drivers, writes) silence for as long as it runs.
    // Called every frame, so a loop that plays answers without asking OpenAL anything.
    void followSilence() {
        if (!pause_.pause) return;
        bool sounding = false;
        // Under the global pause every source is paused or held: nothing sounds.
        for (auto& [id, voice] : voices_) {
            if (paused_ || sounding) break;
            if (!voice.active || voice.source == 0) continue;
            // A loop sounds until stopped; a stream whose queue ran dry for a moment is
            // restarted by the next refill.
            if (voice.once == 0 || (voice.streaming && !voice.ended) || state(voice.source) == AL_PLAYING)
                sounding = true;
            else
                voice.active = false;  // a sound played once came to its end
        }
        if (sounding || !mixing_) return;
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

    static ALint state(ALuint source) {
        ALint value = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &value);
        return value;
    }

    static void releaseSource(Voice& voice) {
        if (voice.source != 0) {
            alSourceStop(voice.source);
            alSourcei(voice.source, AL_BUFFER, 0);
            alDeleteSources(1, &voice.source);
        }
        if (voice.queue[0] != 0) alDeleteBuffers(kQueued, voice.queue);
    }

    // The loop a looping stream kept of `clip` in an earlier play, or 0.
    ALuint keptLoop(const engine::Clip& clip) const {
        auto it = buffers_.find(keyOf(clip));
        return it == buffers_.end() ? 0 : it->second;
    }

    ALuint bufferFor(const engine::Clip& clip) {
        if (clip.samples.empty() || clip.sampleRate <= 0) {
            return 0;
        }
        BufferKey key = keyOf(clip);
        auto it = buffers_.find(key);
        if (it != buffers_.end()) {
            return it->second;
        }
        ALuint buffer = 0;
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() == AL_NO_ERROR) {
            alBufferData(buffer, AL_FORMAT_MONO16, clip.samples.data(),
                         static_cast<ALsizei>(clip.samples.size() * sizeof(clip.samples[0])),
                         static_cast<ALsizei>(clip.sampleRate));
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &buffer);
                buffer = 0;
            }
        } else {
            buffer = 0;
        }
        if (buffer == 0) {
            // The failure is remembered so a clip played every frame logs once, not forever.
            if (log_) {
                log_("audio: could not upload clip '" + clip.name + "'; it will stay silent");
            }
        }
        buffers_.emplace(std::move(key), buffer);
        return buffer;
    }

    void warnOnce(const std::string& line) {
        if (warned_.insert(line).second && log_) {
            log_(line);
        }
    }

    ALCdevice* device_;
    ALCcontext* context_;
    Log log_;
    std::map<int, Voice> voices_;
    std::map<BufferKey, ALuint> buffers_;
    std::set<std::string> warned_;
    int next_ = 1;
    bool paused_ = false;
    DevicePause pause_;
    ALint resampler_;
    bool mixing_ = true;  // a device mixes from the moment it opens
};

}  // namespace

bool deviceMixing(const engine::AudioBackend& backend) {
    const auto* openAl = dynamic_cast<const OpenAlBackend*>(&backend);
    return openAl == nullptr || openAl->mixing();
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

std::unique_ptr<engine::AudioBackend> createOpenAlBackend(std::function<void(const std::string&)> log) {
    const auto off = offLine(log);
#ifdef __EMSCRIPTEN__
    jsPaceAudioQueues();
#endif
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        off("no OpenAL output device could be opened");
        return nullptr;
    }
    ALCcontext* context = openContext(device, {}, off);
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
