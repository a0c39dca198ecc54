// Audio: a backend the platform gives (OpenAL, or none), clips the game synthesises, one
// source per object playing one clip at a time, and one global pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A clip made a piece at a time while it plays, for one too long to be worth holding whole.
class ClipStream {
public:
    virtual ~ClipStream() = default;
    // Writes the next samples to `out` and returns how many; fewer than `count` at the end.
    virtual std::size_t read(std::int16_t* out, std::size_t count) = 0;
    // Back to the first sample.
    virtual void rewind() = 0;
    // A stream that makes its samples in slices of work says how many the next reads can take
    // without making more, and makes one slice ahead when asked (false once nothing is left to
    // make for now), so that a player can spread the making over frames. A read still makes
    // whatever it needs that is not made yet.
    virtual std::size_t readyAhead() const { return std::numeric_limits<std::size_t>::max(); }
    virtual bool workAhead() { return false; }
};

// Plays back samples held elsewhere, shared by every stream opened on them.
class SamplesStream final : public ClipStream {
public:
    explicit SamplesStream(std::shared_ptr<const std::vector<std::int16_t>> samples) : samples_(std::move(samples)) {}
    std::size_t read(std::int16_t* out, std::size_t count) override;
    void rewind() override { at_ = 0; }

private:
    std::shared_ptr<const std::vector<std::int16_t>> samples_;
    std::size_t at_ = 0;
};

// Mono 16-bit PCM: held whole in `samples`, or, when `openStream` is set, `streamLength`
// samples made on demand by the streams it opens.
struct Clip {
    std::string name;
    int sampleRate = 44100;
    std::vector<std::int16_t> samples;
    std::size_t streamLength = 0;
    std::function<std::unique_ptr<ClipStream>()> openStream;

    bool streamed() const { return bool(openStream); }
    std::size_t length() const { return streamed() ? streamLength : samples.size(); }
    double seconds() const { return sampleRate ? double(length()) / sampleRate : 0; }
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual int createSource() = 0;
    virtual void destroySource(int source) = 0;
    // Plays `clip` on `source` from its beginning, cutting off what the source played.
    virtual void play(int source, const Clip& clip, bool loop, float volume) = 0;
    virtual void stop(int source) = 0;
    virtual bool isPlaying(int source) const = 0;
    // Seconds into the clip the source is playing.
    virtual double position(int source) const = 0;
    // The global pause: silences everything, also what starts while it holds.
    virtual void setPaused(bool paused) = 0;
    // Advances simulated playback (backends without a device); real ones ignore it.
    virtual void advance(double /*realSeconds*/) {}
    // Real seconds until advance() must run again to keep a stream fed (infinity: never).
    virtual double secondsUntilRefill() const { return std::numeric_limits<double>::infinity(); }
};

// Plays nothing but keeps time, so the trace shows what a player would hear.
class NullAudioBackend : public AudioBackend {
public:
    int createSource() override;
    void destroySource(int source) override;
    void play(int source, const Clip& clip, bool loop, float volume) override;
    void stop(int source) override;
    bool isPlaying(int source) const override;
    double position(int source) const override;
    void setPaused(bool paused) override { paused_ = paused; }
    void advance(double realSeconds) override;

private:
    struct Voice {
        double length = 0;
        double at = 0;
        bool loop = false;
        bool playing = false;
    };
    std::map<int, Voice> voices_;
    int next_ = 1;
    bool paused_ = false;
};

// Stands in for a backend that may only be opened later (a browser allows sound only after a
// gesture, and opening it costs a long pause): it keeps time like the null backend until
// open() hands it the real one, then plays on there, restarting what still plays from its start.
class DeferredAudioBackend : public AudioBackend {
public:
    void open(std::unique_ptr<AudioBackend> real);
    bool opened() const { return real_ != nullptr; }

    int createSource() override;
    void destroySource(int source) override;
    void play(int source, const Clip& clip, bool loop, float volume) override;
    void stop(int source) override;
    bool isPlaying(int source) const override;
    double position(int source) const override;
    void setPaused(bool paused) override;
    void advance(double realSeconds) override;
    double secondsUntilRefill() const override;

private:
    struct Source {
        int real = -1;
        const Clip* clip = nullptr;  // the clips live in the AudioSystem for good
        bool loop = false;
        float volume = 1;
    };
    NullAudioBackend stand_;
    std::unique_ptr<AudioBackend> real_;
    std::map<int, Source> sources_;
    bool paused_ = false;
};

class AudioSystem {
public:
    explicit AudioSystem(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }
    const AudioBackend& backend() const { return *backend_; }
    void addClip(Clip clip);
    const Clip* clip(const std::string& name) const;
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // Sounds started in this frame, "object:clip", for the trace.
    std::vector<std::string> startedThisFrame;

private:
    std::unique_ptr<AudioBackend> backend_;
    std::map<std::string, Clip> clips_;
    bool paused_ = false;
};

}  // namespace engine
