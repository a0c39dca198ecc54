// The maps: one row per map holds everything that makes one differ from another, for the map
// controller, its score label, its rainbow fruit, the main menu, the replay codes, the house ads
// and the leaderboards. The rows are written in src/game/maps.json, which the build turns into
// the table below and the scene generators read too: adding a map is one row there.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/ad_units.h"
#include "game/rules/classic.h"
#include "game/rules/rules.h"

namespace game {

enum class EdgeRule { Wrap, DeadlyBorder, DeadlyOffBoard };

using rules::SpeedStep;

// The defaults are the common case, so a row names only what its map changes.
struct MapRow {
    // The map controller class, the scene it plays in and the scene a restart loads. The class
    // names the map everywhere: in replay codes (by its place in the table), best runs and boards.
    const char* className = "";
    const char* scene = "";
    // The name a player knows the map by, and what a screen reader calls its screen.
    const char* displayName = "";
    const char* title = "";
    // The board's side in cells, and how many cells a wrap moves (0: the controller's own).
    int cells = 0;
    int wrapBy = 0;
    EdgeRule edge = EdgeRule::Wrap;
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
    // The advertising units, settings of the build that it gives every map with advertising
    // (a row names none of its own).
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

    // The main menu's way onto the map: the map's number there (its slot, from 1), the button's
    // operation and the hint under its name. A map the menu does not offer has none; it has no
    // leaderboard tab and is never a daily challenge either.
    int menuMapType = 0;
    const char* menuOperation = "";
    const char* menuHint = "";

    // The house ads' messages about the map: a banner's title and line, a full screen's title
    // and two lines. The ads advertise the maps the menu offers.
    const char* bannerTitle = "";
    const char* bannerLine = "";
    const char* adTitle = "";
    const char* adLine1 = "";
    const char* adLine2 = "";
};

// In the order of the replay codes' map numbers: a row's place never changes once shipped. The
// ad-free edition's walled map (no advertising, no fade on resume) plays in a scene of the Ultra
// map's name and tags, so the menu's Ultra button and the Ultra rainbow fruit serve it.
inline constexpr std::array kMaps = {
#include "game/map_rows.inc"
};
inline constexpr std::size_t kMapCount = kMaps.size();

// The row of a map controller class; throws std::out_of_range for an unknown one.
const MapRow& mapRow(const std::string& className);
// The same, or none for an unknown class.
const MapRow* findMap(std::string_view className);
// The rows the main menu offers, by their slot.
std::vector<const MapRow*> offeredMaps();
// Where a row stands in kMaps.
std::size_t mapIndex(const MapRow& row);
// The rate for score c, or none when c is at or above the last bound.
const SpeedStep* speedFor(const MapRow& row, int c);

}  // namespace game
