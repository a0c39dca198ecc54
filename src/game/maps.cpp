#include "game/maps.h"

#include <stdexcept>

#include "game/ad_units.h"
#include "game/rules/classic.h"

namespace game {

// clang-format off
constinit const std::array<MapRow, kMapCount> kMaps = {{
    {.className = "MapEasy", .scene = "MapEasy", .edge = EdgeRule::Wrap,
     .fruit0Lo = 5, .fruit0Hi = 10, .fruitLo = 5, .fruitHi = 10, .rainbowEvery = 6,
     .controllerTag = "GameController", .logRainbowSpawn = false,
     .bannerUnit = ad_units::kBannerEasy, .interstitialUnit = ad_units::kInterstitialEasy,
     .scoreClass = "EasyScoreText", .highScoreKey = "HighScoreEasy", .speeds = rules::kSpeedsEasy,
     .rainbowClass = "rainbowFruit", .rainbowTag = "rainbow", .rainbowStart = "rainbowStarted",
     .menuMapType = 1, .menuOperation = "mapEasy"},
    {.className = "MapHard", .scene = "MapHard", .edge = EdgeRule::DeadlyBorder,
     .checkBeforeCount = true, .controllerTag = "HardGameController",
     .bannerUnit = ad_units::kBannerHard, .interstitialUnit = ad_units::kInterstitialHard,
     .scoreClass = "HardScoreText", .highScoreKey = "HighScoreHard", .speeds = rules::kSpeedsHard,
     .rainbowClass = "hardRainbow", .rainbowTag = "rainbow1", .rainbowStart = "rainbowStarted1",
     .menuMapType = 2, .menuOperation = "mapHard"},
    {.className = "MapUltra", .scene = "PlayinScene", .edge = EdgeRule::DeadlyBorder, .walls = true,
     .controllerTag = "UltraGameManager",
     .bannerUnit = ad_units::kBannerUltra, .interstitialUnit = ad_units::kInterstitialUltra,
     .scoreClass = "ultraScore", .highScoreKey = "HighScoreUltra", .speeds = rules::kSpeedsUltra,
     .rainbowClass = "ultraRainbow", .rainbowTag = "rainbow2", .rainbowStart = "rainbowStarted2", .rainbowWaitLo = 4, .logRainbowExpiry = false,
     .menuMapType = 3, .menuOperation = "mapUltra"},
    // The ad-free edition's walled map: no advertising, no fade on resume. Its scene takes the
    // Ultra map's name and tags, so the menu's Ultra button and the Ultra rainbow fruit serve it.
    {.className = "GameManager", .scene = "PlayinScene", .edge = EdgeRule::DeadlyOffBoard, .walls = true,
     .ads = false, .readsControllerFlag = true, .fruit0Hi = 12, .fruitHi = 15,
     .controllerTag = "UltraGameManager", .resumeFade = false, .countdownZ = -2000,
     .scoreClass = "ScoreText", .highScoreKey = "HighScore", .speeds = rules::kSpeedsGameManager,
     .rainbowClass = "ultraRainbow", .rainbowTag = "rainbow2", .rainbowStart = "rainbowStarted2", .rainbowWaitLo = 4, .logRainbowExpiry = false},
}};
// clang-format on

const MapRow& mapRow(const std::string& className) {
    for (const auto& row : kMaps)
        if (className == row.className) return row;
    throw std::out_of_range("no map controller class " + className);
}

std::size_t mapIndex(const MapRow& row) { return static_cast<std::size_t>(&row - kMaps.data()); }

const SpeedStep* speedFor(const MapRow& row, int c) {
    for (const auto& step : row.speeds)
        if (c < step.below) return &step;
    return nullptr;
}

}  // namespace game
