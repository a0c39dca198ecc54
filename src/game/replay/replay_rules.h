// A replay played again by the rules library alone: the configuration it names (its map's, as
// shipped), its moves and its rainbow expiries, with every claim checked. No engine and no scene
// file: the verifier, the race, the stored best runs and a server all come through here.
#pragma once

#include <optional>
#include <string>

#include "game/replay/replay_code.h"
#include "game/rules/run.h"

namespace game::replay {

inline rules::Cell toCell(engine::Vec2i v) { return {v.x, v.y}; }
inline engine::Vec2i toVec(rules::Cell c) { return {c.x, c.y}; }

// The configuration the replay was recorded with (its map's shipped one, with the relaxed rules
// if it was played with them), or none with the reason in `why`: an unknown map, the other
// edition's map, or a board other than that. `given`, when there is one, stands for the shipped
// configuration (the scenes of a folder).
std::optional<rules::Config> configOf(const Replay& r, std::string& why, const rules::Config* given = nullptr);

// Plays the replay; `refused` says why it is not one honest play can make.
rules::Outcome check(const Replay& r, const rules::StepSeen& onStep = {}, const rules::Config* given = nullptr);

}  // namespace game::replay
