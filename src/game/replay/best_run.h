// The best recorded run of each map, kept in the settings store as its code under
// "bestRun.<map class>". A stored run counts only when it is sound, of these rules, of that map
// and of the board being played, and when the rules library, playing it again, finds it honest;
// its score is then the one its moves reach. Any other is as good as none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/store.h"
#include "game/replay/hook.h"
#include "game/replay/replay_code.h"

namespace game::replay {

// Hears why a stored run is not used: any named callable, or none, borrowed for the one call it
// is given to (a std::function would cost each caller's lambda its own copy of the machinery).
using LogLine = Hook<const std::string&>;

std::string bestRunKey(const std::string& mapClass);

// The map's best run, or nothing when none is stored or the stored one is unusable (damaged,
// of another rules version, of another map). A store that checks what it reads has already
// said why, once.
std::optional<Replay> bestRun(const engine::Store& store, const std::string& mapClass);
// The same for a game whose rules configuration has this fingerprint: a run is usable only on the
// board it was recorded on, which the check above found to be the map's shipped one. `log`
// hears why a stored run is not used.
std::optional<Replay> bestRun(const engine::Store& store, const std::string& mapClass, std::uint64_t fingerprint,
                              const LogLine& log);

// The same game: the same seed, moves and end, whichever format its code names its board in.
bool sameRun(const Replay& a, const Replay& b);

// Stores a recorded game that has ended as its map's best run, as the map's best record
// (MapBest::keep) does; for a game of an unknown map, nothing. Returns whether it was kept.
bool keepIfBest(engine::Store& store, const Replay& game, const std::string& code);

// What the settings stores know of best runs: their keys hold text, and why a stored text is
// no best run (empty when it is one).
engine::Store::TextRule storedTextRule();
std::string bestRunRefusal(const std::string& key, const std::string& text);

}  // namespace game::replay
