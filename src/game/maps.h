// The maps: one row per map holds everything that makes one differ from another, for the map
// controller, its score label, its rainbow fruit, the main menu and the advertising. Adding a
// map is one row here and one scene.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "game/rules/rules.h"

namespace game {

enum class EdgeRule { Wrap, DeadlyBorder, DeadlyOffBoard };

using rules::SpeedStep;

// The defaults are the common case, so a row names only what its map changes.
struct MapRow {
    // The map controller class, the scene it plays in and the scene a restart loads.
    const char* className;
    const char* scene;
    EdgeRule edge;
    bool walls = false;
    bool ads = true;
    bool readsControllerFlag = false;  // GameManager reads the flag, the others the integer
    int fruit0Lo = 7, fruit0Hi = 14;   // points for the first fruit, exclusive upper bound
    int fruitLo = 7, fruitHi = 14;     // points for the other two
    bool checkBeforeCount = false;     // the rainbow check runs before the eaten fruit is counted
    int rainbowEvery = 5;
    const char* controllerTag = "";  // the tag of the controller's object; empty: none
    bool logRainbowSpawn = true;
    bool resumeFade = true;
    float countdownZ = 100;
    const char* bannerUnit = "";
    const char* interstitialUnit = "";

    // The score label: its class (whose class-wide counter the map raises), the stored key of
    // the map's high score, and the speed table that sets the map's tick rate from the score.
    const char* scoreClass = "";
    const char* highScoreKey = "";
    std::span<const SpeedStep> speeds;

    // The rainbow fruit: its class and tag, the operation that starts it, how long it stays
    // (whole real seconds, exclusive upper bound), and whether its expiry is logged. Maps that
    // share a class share the rest of this group.
    const char* rainbowClass = "";
    const char* rainbowTag = "";
    const char* rainbowStart = "";
    int rainbowWaitLo = 3, rainbowWaitHi = 6;
    bool logRainbowExpiry = true;

    // The main menu's way onto the map: the map's number there and the button's operation. A
    // map the menu does not offer has none.
    int menuMapType = 0;
    const char* menuOperation = "";
};

inline constexpr std::size_t kMapCount = 4;
extern const std::array<MapRow, kMapCount> kMaps;

// The row of a map controller class; throws std::out_of_range for an unknown one.
const MapRow& mapRow(const std::string& className);
// Where a row stands in kMaps.
std::size_t mapIndex(const MapRow& row);
// The rate for score c, or none when c is at or above the last bound.
const SpeedStep* speedFor(const MapRow& row, int c);

}  // namespace game
