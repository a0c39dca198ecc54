// The game's sound: the music keeper that carries one music object across every scene
// change, and the fruit and game-over sound players. All of them play through the audio
// source on their own object; the clips and how they play are scene data.
#pragma once

#include <string>

#include "engine/audio_source.h"
#include "engine/engine.h"

namespace game {

// Keeps the first music object of the run alive across scene loads; any later one (a scene
// that holds a music object, loaded again) removes itself, so the music never restarts. The
// keeper is the game state's musicKeeper.
class MusicScript : public engine::Behaviour {
public:
    MusicScript() = default;
    MusicScript(const MusicScript&) = delete;
    MusicScript& operator=(const MusicScript&) = delete;
    ~MusicScript() override;

    void awake() override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif
};

// What sets the two sound players apart: their class name, the field that names their clip
// and the operation that plays it.
struct SoundPlayerKind {
    const char* className;
    const char* clipField;
    const char* operation;
};

// `CollectSound` (field `collectSound`, operation `csF`) and `gameOverSound` (field
// `gameOverSound1`, operation `gameF`): one class, two kinds.
class SoundPlayer : public engine::Behaviour {
public:
    explicit SoundPlayer(const SoundPlayerKind& kind);

    void describe(engine::Fields& f) override;
    void start() override;
    // Sets the clip (its own, or `clip`) and starts it from the beginning.
    void playSound();
    void playSound(const std::string& clip);

    const SoundPlayerKind& kind() const { return kind_; }
    const std::string& clip() const { return clip_; }

private:
    const SoundPlayerKind& kind_;
    engine::AudioSource* source = nullptr;
    std::string clip_;
};

const SoundPlayerKind& soundPlayerKind(const std::string& className);

// The fruit sound, for the map controller to play by a typed call.
class CollectSound final : public SoundPlayer {
public:
    CollectSound() : SoundPlayer(soundPlayerKind("CollectSound")) {}
    void csF() { playSound(); }  // NOLINT(readability-identifier-naming): the game's own name
    // The rainbow fruit has its own sound, played by the same source.
    void rainbow() { playSound(kRainbowClip); }
    static constexpr const char* kRainbowClip = "rainbow";
};

// The game-over sound.
class gameOverSound final : public SoundPlayer {  // NOLINT(readability-identifier-naming): the game's own name
public:
    gameOverSound() : SoundPlayer(soundPlayerKind("gameOverSound")) {}
    void gameF() { playSound(); }  // NOLINT(readability-identifier-naming): the game's own name
};

// Registers MusicScript, CollectSound, gameOverSound and the engine's AudioSource.
void registerAudio(engine::BehaviourRegistry& registry);

}  // namespace game
