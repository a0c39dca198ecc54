/*
 * Holds the fixed settings of every map and answers three lookups over them. A map's class name
 * leads to its row through mapRow, and that row then serves as the key for the other two: mapIndex
 * turns it into its position in kMaps, and speedFor searches its speed steps with a count. The
 * rows are constants set up at compile time, so a reference from mapRow stays valid for the whole
 * run.
 */
#include "game/maps.h"

#include <stdexcept>

#include "game/ad_units.h"

namespace game {

namespace {

// Steps must stay in ascending order of their bound, since speedFor takes the first one that fits.
// The last step here is wide: every count from 180 to 299 gets 15.
constexpr SpeedStep kScoreText[] = {{20, 6},   {40, 7},   {60, 8},   {80, 9},   {100, 10},
                                    {120, 11}, {140, 12}, {160, 13}, {180, 14}, {300, 15}};
constexpr SpeedStep kEasy[] = {{20, 8},   {40, 9},   {60, 10},  {80, 11},  {100, 13}, {120, 14},
                               {140, 15}, {160, 16}, {180, 17}, {200, 20}, {230, 22}, {260, 24},
                               {290, 26}, {310, 28}, {340, 30}, {370, 32}, {400, 35}};
constexpr SpeedStep kHard[] = {{20, 7},   {40, 8},   {60, 9},   {80, 10},  {100, 11}, {120, 12}, {140, 13}, {160, 14},
                               {180, 15}, {200, 16}, {230, 17}, {260, 18}, {290, 19}, {310, 20}, {330, 21}, {350, 22}};
// Same bounds as kHard, with each step's second value lower by two.
constexpr SpeedStep kUltra[] = {{20, 5},   {40, 6},   {60, 7},   {80, 8},   {100, 9},  {120, 10}, {140, 11}, {160, 12},
                                {180, 13}, {200, 14}, {230, 15}, {260, 16}, {290, 17}, {310, 18}, {330, 19}, {350, 20}};

}  // namespace

// clang-format off
constinit const std::array<MapRow, kMapCount> kMaps = {{
    {.className = "MapEasy", .scene = "MapEasy", .edge = EdgeRule::Wrap,
     .fruit0Lo = 5, .fruit0Hi = 10, .fruitLo = 5, .fruitHi = 10, .rainbowEvery = 6,
     .controllerTag = "GameController", .logRainbowSpawn = false,
     .bannerUnit = ad_units::kBannerEasy, .interstitialUnit = ad_units::kInterstitialEasy,
     .scoreClass = "EasyScoreText", .highScoreKey = "HighScoreEasy", .speeds = kEasy,
     .rainbowClass = "rainbowFruit", .rainbowTag = "rainbow", .rainbowStart = "rainbowStarted",
     .menuMapType = 1, .menuOperation = "mapEasy"},
    {.className = "MapHard", .scene = "MapHard", .edge = EdgeRule::DeadlyBorder,
     .checkBeforeCount = true, .controllerTag = "HardGameController",
     .bannerUnit = ad_units::kBannerHard, .interstitialUnit = ad_units::kInterstitialHard,
     .scoreClass = "HardScoreText", .highScoreKey = "HighScoreHard", .speeds = kHard,
     .rainbowClass = "hardRainbow", .rainbowTag = "rainbow1", .rainbowStart = "rainbowStarted1",
     .menuMapType = 2, .menuOperation = "mapHard"},
    {.className = "MapUltra", .scene = "PlayinScene", .edge = EdgeRule::DeadlyBorder, .walls = true,
     .controllerTag = "UltraGameManager",
     .bannerUnit = ad_units::kBannerUltra, .interstitialUnit = ad_units::kInterstitialUltra,
     .scoreClass = "ultraScore", .highScoreKey = "HighScoreUltra", .speeds = kUltra,
     .rainbowClass = "ultraRainbow", .rainbowTag = "rainbow2", .rainbowStart = "rainbowStarted2", .rainbowWaitLo = 4, .logRainbowExpiry = false,
     .menuMapType = 3, .menuOperation = "mapUltra"},
    // The ad-free edition's walled map: no advertising, no fade on resume. Its scene takes the
    // Ultra map's name and tags, so the menu's Ultra button and the Ultra rainbow fruit serve it.
    {.className = "GameManager", .scene = "PlayinScene", .edge = EdgeRule::DeadlyOffBoard, .walls = true,
     .ads = false, .readsControllerFlag = true, .fruit0Hi = 12, .fruitHi = 15,
     .controllerTag = "UltraGameManager", .resumeFade = false, .countdownZ = -2000,
     .scoreClass = "ScoreText", .highScoreKey = "HighScore", .speeds = kScoreText,
     .rainbowClass = "ultraRainbow", .rainbowTag = "rainbow2", .rainbowStart = "rainbowStarted2", .rainbowWaitLo = 4, .logRainbowExpiry = false},
}};
// clang-format on

const MapRow& mapRow(const std::string& className) {
    // The class name is the key because the scene name is not unique: MapUltra and GameManager
    // both use PlayinScene. The match is exact, case included.
    for (const auto& row : kMaps)
        if (className == row.className) return row;
    throw std::out_of_range("no map controller class " + className);
}

// The row must be the element of kMaps itself, as mapRow returns it. The index comes from its
// address, so a copy would give a meaningless result. Reordering the table changes the indices.
std::size_t mapIndex(const MapRow& row) { return static_cast<std::size_t>(&row - kMaps.data()); }

const SpeedStep* speedFor(const MapRow& row, int c) {
    // The bound is exclusive: on kEasy a count of 19 gives the step {20, 8}, while 20 already
    // gives {40, 9}.
    for (const auto& step : row.speeds)
        if (c < step.below) return &step;
    // Past the last bound there is no step, for example from 400 on with kEasy or 350 with kHard,
    // so callers must handle null.
    return nullptr;
}

}  // namespace game
