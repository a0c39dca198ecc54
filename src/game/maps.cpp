/*
 * Lookups over the constant table kMaps; the row pointers handed out point into it, so they stay
 * valid throughout the run.
 */
#include "game/maps.h"

#include <algorithm>
#include <stdexcept>

namespace game {

const MapRow* findMap(std::string_view className) {
    for (const auto& row : kMaps)
        if (className == row.className) return &row;
    return nullptr;
}

const MapRow& mapRow(const std::string& className) {
    if (const auto* row = findMap(className)) return *row;
    throw std::out_of_range("no map controller class " + className);
}

std::vector<const MapRow*> offeredMaps() {
    std::vector<const MapRow*> offered;
    for (const auto& row : kMaps)
        if (row.menuMapType != 0) offered.push_back(&row);
    std::stable_sort(offered.begin(), offered.end(),
                     [](const MapRow* a, const MapRow* b) { return a->menuMapType < b->menuMapType; });
    return offered;
}

// The place comes from pointer subtraction, so row must be an element of kMaps itself, not a copy.
std::size_t mapIndex(const MapRow& row) { return static_cast<std::size_t>(&row - kMaps.data()); }

const SpeedStep* speedFor(const MapRow& row, int c) {
    // The first bound above c wins, so steps must ascend; c equal to a bound falls to the next
    // step.
    for (const auto& step : row.speeds)
        if (c < step.below) return &step;
    return nullptr;
}

}  // namespace game
