#include "game/audio/sound_players.h"

#include <array>
#include <memory>
#include <stdexcept>

#include "engine/fields.h"
#include "game/game_state.h"
#include "game/settings/switches.h"

namespace game {

namespace {

const std::array<SoundPlayerKind, 2> kSoundPlayers = {{
    {"CollectSound", "collectSound", "csF"},
    {"gameOverSound", "gameOverSound1", "gameF"},
}};

}  // namespace

MusicScript::~MusicScript() {
    // The keeper goes when its engine ends or its object was destroyed; either way the next
    // music object to wake takes over. A behaviour never attached has no engine.
    if (!attached()) return;
    MusicScript*& keeper = gameState(engine()).musicKeeper;
    if (keeper == this) keeper = nullptr;
}

void MusicScript::awake() {
    MusicScript*& keeper = gameState(engine()).musicKeeper;
    // An object marked destroyed counts as none, even before the engine has swept it away.
    const bool live = keeper && !keeper->gameObject().destroyed;
    if (live && keeper != this) {
        engine().destroy(&gameObject());
        return;
    }
    keeper = this;
    engine().dontDestroyOnLoad(&gameObject());
}

#if SNAKE_TRACE
void MusicScript::trace(nlohmann::json& frame) const {
    if (gameState(engine()).musicKeeper != this) return;
    const auto* source = gameObject().getBehaviour<engine::AudioSource>();
    frame["music"] = {{"playing", source && source->isPlaying()}, {"position", source ? source->position() : 0.0}};
}
#endif

SoundPlayer::SoundPlayer(const SoundPlayerKind& kind) : kind_(kind) {
    operation(kind_.operation, [this] { playSound(); });
}

void SoundPlayer::describe(engine::Fields& f) { engine::clipField(f, kind_.clipField, clip_, engine().audio(), false); }

void SoundPlayer::start() { source = gameObject().getBehaviour<engine::AudioSource>(); }

void SoundPlayer::playSound() { playSound(clip_); }

void SoundPlayer::playSound(const std::string& clip) {
    // SOUNDS off silences the effects only; the music plays on unless MUSIC pauses everything.
    if (!switchOn(engine(), Switch::Sounds)) return;
    // Another behaviour's start() may call this before our own start() has run.
    if (!source) source = gameObject().getBehaviour<engine::AudioSource>();
    if (!source) {
        engine().log(std::string(kind_.className) + " on '" + gameObject().name + "': no AudioSource");
        return;
    }
    source->setClip(clip);
    source->play();
}

const SoundPlayerKind& soundPlayerKind(const std::string& className) {
    for (const auto& k : kSoundPlayers)
        if (className == k.className) return k;
    throw std::out_of_range("no sound player class " + className);
}

void registerAudio(engine::BehaviourRegistry& registry) {
    registry.add("MusicScript", [] { return std::make_unique<MusicScript>(); });
    registry.add("CollectSound", [] { return std::make_unique<CollectSound>(); });
    registry.add("gameOverSound", [] { return std::make_unique<gameOverSound>(); });
}

}  // namespace game
