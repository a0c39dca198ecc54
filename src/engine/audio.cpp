#include "audio.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::size_t SamplesStream::read(std::int16_t* out, std::size_t count) {
    // With 10 samples, at_ 8 and count 4 this gives 2 and moves at_ to 10; the next read gives 0.
    const std::size_t n = std::min(count, samples_->size() - at_);
    std::copy_n(samples_->begin() + static_cast<std::ptrdiff_t>(at_), n, out);
    at_ += n;
    return n;
}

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
            // A loop keeps its overshoot: at 1.9 s of a 2 s clip, a step of 0.3 s lands on 0.2 s.
            // A looping clip of no length ends instead, since fmod by zero yields no number.
            if (v.loop && v.length > 0)
                v.at = std::fmod(v.at, v.length);
            else
                v = {};
        }
    }
}

void DeferredAudioBackend::open(std::unique_ptr<AudioBackend> real) {
    if (real_ || !real) return;
    real_ = std::move(real);
    // The pause goes over before the loop below starts anything, so clips restarted during a pause
    // stay silent.
    real_->setPaused(paused_);
    for (auto& [id, s] : sources_) {
        s.real = real_->createSource();
        if (s.clip && stand_.isPlaying(id)) real_->play(s.real, *s.clip, s.loop, s.volume);
    }
}

int DeferredAudioBackend::createSource() {
    const int id = stand_.createSource();
    // -1 marks a source with no real counterpart yet; open() fills it in.
    sources_[id].real = real_ ? real_->createSource() : -1;
    return id;
}

void DeferredAudioBackend::destroySource(int source) {
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    if (real_) real_->destroySource(it->second.real);
    stand_.destroySource(source);
    sources_.erase(it);
}

void DeferredAudioBackend::play(int source, const Clip& clip, bool loop, float volume) {
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    it->second.clip = &clip;
    it->second.loop = loop;
    it->second.volume = volume;
    stand_.play(source, clip, loop, volume);
    if (real_) real_->play(it->second.real, clip, loop, volume);
}

void DeferredAudioBackend::stop(int source) {
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    stand_.stop(source);
    if (real_) real_->stop(it->second.real);
}

bool DeferredAudioBackend::isPlaying(int source) const {
    if (!real_) return stand_.isPlaying(source);
    auto it = sources_.find(source);
    return it != sources_.end() && real_->isPlaying(it->second.real);
}

double DeferredAudioBackend::position(int source) const {
    if (!real_) return stand_.position(source);
    auto it = sources_.find(source);
    return it == sources_.end() ? 0 : real_->position(it->second.real);
}

void DeferredAudioBackend::setPaused(bool paused) {
    paused_ = paused;
    stand_.setPaused(paused);
    if (real_) real_->setPaused(paused);
}

void DeferredAudioBackend::advance(double realSeconds) {
    // Once the real backend plays, the stand-in's clock is never read again.
    if (real_)
        real_->advance(realSeconds);
    else
        stand_.advance(realSeconds);
}

double DeferredAudioBackend::secondsUntilRefill() const {
    // Before open() there is no stream to feed, so nothing calls for an early advance().
    return real_ ? real_->secondsUntilRefill() : std::numeric_limits<double>::infinity();
}

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {}

void AudioSystem::addClip(Clip clip) {
    auto name = clip.name;
    // Map entries stay put, so pointers from clip() survive later additions; adding a name again
    // replaces the contents behind them.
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
