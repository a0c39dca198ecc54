#include "audio_source.h"

#include <memory>

#include "engine.h"
#include "fields.h"

namespace engine {

AudioSource::~AudioSource() {
    // The engine destroys its objects before its audio system, so the backend is still
    // there; a behaviour that never woke (a template's) has nothing to give back.
    if (hasSource_) engine().audio().backend().destroySource(source_);
}

void clipField(Fields& f, const char* name, std::string& value, const AudioSystem& audio, bool optional) {
    if (optional)
        f.optional(name, value);
    else
        f.field(name, value);
    if (!value.empty() && !audio.clip(value)) f.fail(name, "no clip named '" + value + "'");
}

void AudioSource::describe(Fields& f) {
    clipField(f, "clip", clip_, engine().audio(), true);
    f.optional("loop", loop);
    f.optional("playOnStart", playOnStart);
    f.optional("volume", volume);
}

void AudioSource::awake() { source(); }

void AudioSource::start() {
    // Playing at start rather than on waking lets an object that destroys itself while it
    // wakes (a second music object) stay silent.
    if (playOnStart) play();
}

int AudioSource::source() {
    if (!hasSource_) {
        source_ = engine().audio().backend().createSource();
        hasSource_ = true;
    }
    return source_;
}

void AudioSource::play() {
    auto& audio = engine().audio();
    const Clip* c = audio.clip(clip_);
    if (!c) {
        engine().log("AudioSource on '" + gameObject().name + "': no clip named '" + clip_ + "'");
        return;
    }
    // The backend holds a source started during the global pause at its beginning, silent,
    // until the pause lifts; nothing needs checking here.
    audio.backend().play(source(), *c, loop, volume);
    audio.startedThisFrame.push_back(gameObject().name + ":" + clip_);
}

void AudioSource::stop() {
    if (hasSource_) engine().audio().backend().stop(source_);
}

bool AudioSource::isPlaying() const { return hasSource_ && engine().audio().backend().isPlaying(source_); }

double AudioSource::position() const { return hasSource_ ? engine().audio().backend().position(source_) : 0; }

void registerEngineBehaviours(BehaviourRegistry& registry) {
    registry.add("AudioSource", [] { return std::make_unique<AudioSource>(); });
}

}  // namespace engine
