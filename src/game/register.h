// Registers every behaviour class of the game with the engine, by the names scene files use,
// and prepares a new engine for the game: its sounds, its ad service, the stored choices.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace game {
// Adds the game's behaviour classes to an engine's registry, before its first scene loads.
void registerBehaviours(engine::BehaviourRegistry& registry);
// The house-ad service, a null one for the ad-free edition, or one whose every request fails.
std::unique_ptr<engine::AdService> makeAdService(bool adFree, bool failEverything);
// The game's synthesised clips, the engine's own.
void addSounds(engine::Engine& e);
// Run once when the program starts, before the first scene: the pictures, the sounds and the
// stored choices.
void prepare(engine::Engine& e);
}  // namespace game
