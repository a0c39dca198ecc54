// How every screen hands over to the next: the cover shows at once, and one second of real
// time later (real, since the time scale may stand at 0) the next scene is loaded.
#pragma once

#include <string>

#include "engine/engine.h"

namespace game {

// Whether the exit sets the time scale back to 1 as it asks for the load. A restart leaves it
// to the new map's start; the menus and a map chosen from them set it at once.
enum class ExitTimeScale { Unchanged, BackToOne };

// The timed sequence of one exit; its first step shows `cover`.
engine::Task coverAndLoad(engine::Engine& e, engine::GameObject* cover, std::string scene,
                          ExitTimeScale timeScale = ExitTimeScale::Unchanged);

}  // namespace game
