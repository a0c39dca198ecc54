#include "audio.h"

#include <cmath>

namespace engine {

int NullAudioBackend::createSource() {
    voices_[next_] = {};
    return next_++;
}

void NullAudioBackend::destroySource(int source) { voices_.erase(source); }

void NullAudioBackend::play(int source, const Clip& clip, bool loop, float) {
    // A destroyed source stays destroyed, as it does in a real backend. During the global
    // pause the voice waits at 0 s: advance() moves nothing until the pause lifts.
    auto it = voices_.find(source);
    if (it == voices_.end()) return;
    it->second = {clip.seconds(), 0, loop, true};
}

void NullAudioBackend::stop(int source) {
    auto it = voices_.find(source);
    if (it != voices_.end()) it->second = {};
}

bool NullAudioBackend::isPlaying(int source) const {
    auto it = voices_.find(source);
    return it != voices_.end() && it->second.playing;
}

double NullAudioBackend::position(int source) const {
    auto it = voices_.find(source);
    return it == voices_.end() ? 0 : it->second.at;
}

void NullAudioBackend::advance(double realSeconds) {
    if (paused_) return;
    for (auto& [id, v] : voices_) {
        if (!v.playing) continue;
        v.at += realSeconds;
        if (v.at >= v.length) {
            if (v.loop && v.length > 0)
                v.at = std::fmod(v.at, v.length);
            else
                v = {};
        }
    }
}

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {}

void AudioSystem::addClip(Clip clip) {
    auto name = clip.name;
    clips_[name] = std::move(clip);
}

const Clip* AudioSystem::clip(const std::string& name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : &it->second;
}

void AudioSystem::setPaused(bool paused) {
    paused_ = paused;
    backend_->setPaused(paused);
}

}  // namespace engine
