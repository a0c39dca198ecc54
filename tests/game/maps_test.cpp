// The map table and the scenes the generator writes name the same classes and tags: a row
// whose scene disagrees with it would play a map without its score, speed or rainbow fruit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/maps.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::press;

std::vector<std::filesystem::path> dirsFor(const game::MapRow& row) {
    const std::filesystem::path scenes = SNAKE_SOURCE_SCENES;
    // The map without advertising is the ad-free edition's, whose scenes come first.
    if (!row.ads) return {scenes / "adfree", scenes};
    return {scenes};
}

TEST(MapsTest, EveryRowPlaysInItsSceneWithItsLabelAndRainbowFruit) {
    for (const auto& row : game::kMaps) {
        SCOPED_TRACE(row.className);
        Harness h(row.scene, 7, dirsFor(row));
        h.run(1);
        auto* controllerObject = h.e->findWithTag(row.controllerTag);
        ASSERT_NE(controllerObject, nullptr);
        ASSERT_NE(controllerObject->getBehaviour(row.className), nullptr);
        EXPECT_EQ(&h.map().variant(), &row);
        EXPECT_NE(h.e->findObjectOfType(row.scoreClass), nullptr);
        auto* rainbow = h.e->findWithTag(row.rainbowTag);
        ASSERT_NE(rainbow, nullptr);
        EXPECT_NE(rainbow->getBehaviour(row.rainbowClass), nullptr);
        // The board shows its border in red exactly where crossing it kills.
        EXPECT_EQ(h.e->findByName("deadlyTop") != nullptr, row.edge == game::EdgeRule::DeadlyBorder);
        // The label reads the row's counter: a score past its first bound sets the row's rate.
        h.scoreValue(row.className) = row.speeds[1].below - 1;
        h.run(1);
        EXPECT_EQ(h.trace()["map"]["updatesPerSecond"], row.speeds[1].rate);
    }
}

TEST(MapsTest, TheMenuOpensEveryMapItOffers) {
    int offered = 0;
    for (const auto& row : game::kMaps) {
        if (row.menuMapType == 0) continue;
        SCOPED_TRACE(row.className);
        ++offered;
        Harness h("NewMainMenu", 7, dirsFor(row));
        h.run(1);
        h.frame(press("map" + std::to_string(row.menuMapType)));
        h.frame(press("playButton"));
        h.runSeconds(1.1);
        EXPECT_EQ(h.trace()["scene"], row.scene);
        EXPECT_EQ(h.trace()["map"]["class"], row.className);
    }
    EXPECT_EQ(offered, 3) << "the menu has three map buttons";
}

}  // namespace
