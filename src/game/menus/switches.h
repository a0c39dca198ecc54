// The settings screen's on/off switches, one row each: what the screen shows, the stored key
// and the value an absent key reads as. Everything that obeys a switch reads it from the store
// when it acts, so a press holds at once and from the next start of the program on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "engine/store.h"

namespace engine {
class Engine;
}

namespace game {

enum class Switch { Music, Sounds, Vibration, ReduceMotion, StartOnFirstMove, Ghost, Relaxed, OnlineScores, Count };

struct SwitchRow {
    Switch id;
    const char* label;   // as the screen and a screen reader show it
    const char* key;     // the stored key
    int defaultValue;    // what an absent key reads as
    int onValue;         // the stored value that means on; the other of 0 and 1 means off
    const char* button;  // the scene's switch button
};

// MUSIC keeps the key it always had, which stores 1 for muted; the others store 1 for on.
inline constexpr SwitchRow kSwitches[] = {
    {Switch::Music, "MUSIC", "isMuted", 0, 0, "music"},
    {Switch::Sounds, "SOUNDS", "sounds", 1, 1, "soundsSwitch"},
    {Switch::Vibration, "VIBRATION", "vibration", 1, 1, "vibrationSwitch"},
    {Switch::ReduceMotion, "REDUCE MOTION", "reduceMotion", 0, 1, "reduceMotionSwitch"},
    {Switch::StartOnFirstMove, "START ON FIRST MOVE", "startOnFirstMove", 0, 1, "startOnFirstMoveSwitch"},
    {Switch::Ghost, "GHOST", "ghost", 1, 1, "ghostSwitch"},
    // Read when a map starts: a game keeps the rules it began with.
    {Switch::Relaxed, "RELAXED RULES", "relaxed", 0, 1, "relaxedSwitch"},
    // Off until the player turns it on: until then the game never opens a network connection.
    {Switch::OnlineScores, "ONLINE SCORES", "onlineScores", 0, 1, "onlineScoresSwitch"},
};
static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(kSwitches); ++i)
            if (static_cast<std::size_t>(kSwitches[i].id) != i) return false;
        return std::size(kSwitches) == static_cast<std::size_t>(Switch::Count);
    }(),
    "one row per switch, in the order of Switch");

inline const SwitchRow& switchRow(Switch s) { return kSwitches[static_cast<std::size_t>(s)]; }
// The row whose stored key is `key`, or none.
const SwitchRow* switchRowForKey(std::string_view key);

// Whether a stored value (or its absence) means on. A value the game never stores (neither 0
// nor 1) reads as the default.
bool switchOnFrom(const SwitchRow& row, std::optional<std::int32_t> stored);
inline bool switchOn(const engine::Store& store, Switch s) {
    return switchOnFrom(switchRow(s), store.get(switchRow(s).key));
}
// REDUCE MOTION: the stored switch once the player has pressed it, until then what the system
// asks for (the browser's prefers-reduced-motion).
bool motionReduced(const engine::Engine& e);
// Stores the switch as on or off.
void setSwitch(engine::Store& store, Switch s, bool on);

}  // namespace game
