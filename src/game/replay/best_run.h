// The best recorded run of each map, kept in the settings store as its code under
// "bestRun.<map class>". A stored run counts only when it is sound, of these rules, of that map
// and of the board being played; any other is as good as none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/store.h"
#include "game/replay/replay_code.h"

namespace game::replay {

using LogLine = std::function<void(const std::string&)>;

std::string bestRunKey(const std::string& mapClass);

// The map's best run, or nothing when none is stored or the stored one is unusable (damaged,
// of another rules version, of another map). A store that checks what it reads has already
// said why, once.
std::optional<Replay> bestRun(const engine::Store& store, const std::string& mapClass);
// The same for a game on the board of this fingerprint: a run recorded on another board is
// absent too. `log` hears why a stored run is not used.
std::optional<Replay> bestRun(const engine::Store& store, const std::string& mapClass, std::uint32_t board,
                              const LogLine& log);

// Stores a recorded game that has ended as its map's best run when it scores more than the
// stored one, or there is none usable on its board. A tie keeps the run that got there first.
// `code` is the game's code; one too long to read back is not kept. Returns whether it was.
bool keepIfBest(engine::Store& store, const Replay& game, const std::string& code);

// What the settings stores know of best runs: their keys hold text, and why a stored text is
// no best run (empty when it is one).
engine::Store::TextRule storedTextRule();
std::string bestRunRefusal(const std::string& key, const std::string& text);

}  // namespace game::replay
