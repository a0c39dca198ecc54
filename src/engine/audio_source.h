// The audio source behaviour: one per object, playing one clip at a time through the
// engine's audio backend. A new play restarts the clip, so a sound never overlaps itself.
#pragma once

#include <string>

#include "behaviour.h"

namespace engine {

class AudioSystem;

class AudioSource : public Behaviour {
public:
    AudioSource() = default;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;
    ~AudioSource() override;

    void describe(Fields& f) override;
    void awake() override;
    void start() override;

    // Names a clip of engine().audio(); takes effect at the next play().
    void setClip(const std::string& name) { clip_ = name; }
    const std::string& clip() const { return clip_; }
    // Starts the clip from its beginning, cutting off whatever this source was playing.
    void play();
    void stop();
    bool isPlaying() const;
    // Seconds into the clip.
    double position() const;

    bool loop = false;
    bool playOnStart = false;
    float volume = 1;

private:
    int source();

    std::string clip_;
    int source_ = 0;
    bool hasSource_ = false;
};

// Reads a clip's name from a scene field: empty for none, otherwise one of `audio`'s clips, so
// that a misspelt name is refused at load rather than silent in play.
void clipField(Fields& f, const char* name, std::string& value, const AudioSystem& audio, bool optional);

// Adds the behaviours the engine itself provides ("AudioSource"); every engine has them.
void registerEngineBehaviours(BehaviourRegistry& registry);

}  // namespace engine
