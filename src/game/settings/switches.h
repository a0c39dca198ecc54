// The stored on/off switches, one row each: what the settings screen shows, the stored key and
// the value an absent key reads as. Gameplay, the sounds and online read them here, below all
// of them; the settings screen is only their view. Everything that obeys a switch reads it when
// it acts, so a press holds at once and from the next start of the program on.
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

// What the system itself can ask for, which a switch follows until the player presses it.
enum class SystemWish { None, ReducedMotion };

enum class Switch { Music, Sounds, Vibration, ReduceMotion, StartOnFirstMove, Ghost, Relaxed, OnlineScores, Count };

struct SwitchRow {
    Switch id;
    const char* label;   // as the screen and a screen reader show it
    const char* key;     // the stored key
    int defaultValue;    // what an absent key reads as
    int onValue;         // the stored value that means on; the other of 0 and 1 means off
    const char* button;  // the scene's switch button
    // What the system can ask for in its place (the platform's reduced-motion report): until the
    // player has pressed the switch, that holds instead of the default.
    SystemWish system = SystemWish::None;
};

// MUSIC keeps the key it always had, which stores 1 for muted; the others store 1 for on.
inline constexpr SwitchRow kSwitches[] = {
    {Switch::Music, "MUSIC", "isMuted", 0, 0, "music"},
    {Switch::Sounds, "SOUNDS", "sounds", 1, 1, "soundsSwitch"},
    {Switch::Vibration, "VIBRATION", "vibration", 1, 1, "vibrationSwitch"},
    {Switch::ReduceMotion, "REDUCE MOTION", "reduceMotion", 0, 1, "reduceMotionSwitch", SystemWish::ReducedMotion},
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
// Whether a switch holds now: the stored choice once the player has made one; until then, for a
// switch the system can ask for, what the system asks for; else the default. Everything that
// obeys a switch reads it here, so the system's wish and the player's choice are weighed once.
bool switchOn(const engine::Engine& e, Switch s);
// The stored choice alone, for the switches the system has no say in.
bool switchOn(const engine::Store& store, Switch s);
// Stores the switch as on or off.
void setSwitch(engine::Store& store, Switch s, bool on);

}  // namespace game
