/*
 * Lays out a square grid of world points, lists its cells and settles turns, colours and random
 * placement. The bounds from buildBoard feed fillOpenCells, whose list placementDraw picks from
 * and removeFirst shrinks. No state is kept between calls: lists, directions and the random source
 * belong to the caller.
 */
#include "rules.h"

#include <algorithm>
#include <cstdlib>

namespace game {

Board buildBoard(float gridSize, float gridSpacing) {
    Board b;
    if (!(gridSpacing > 0)) return b;
    float y = gridSize * -0.5f;
    // Size 10 with spacing 1 runs from -5 while below 6, giving 11 rows. The repeated float
    // addition decides whether a point near the limit counts, so a division could give another
    // cell count.
    while (y < gridSpacing + gridSize * 0.5f) {
        b.gridBounds = b.gridBounds + Vec2i{1, 1};
        float x = gridSize * -0.5f;
        while (x < gridSpacing + gridSize * 0.5f) {
            b.coordinates.push_back({x, y});
            x = x + gridSpacing;
        }
        y = y + gridSpacing;
    }
    return b;
}

std::vector<Vec2i> fillOpenCells(Vec2i gridBounds) {
    std::vector<Vec2i> open;
    open.reserve(static_cast<std::size_t>(std::max(0, gridBounds.x * gridBounds.y)));
    for (int x = 0; x < gridBounds.x; ++x)
        for (int y = 0; y < gridBounds.y; ++y) open.push_back({x, y});
    return open;
}

Vec2i newDirection(const std::string& name) {
    if (name == "up") return kUp;
    if (name == "down") return kDown;
    if (name == "left") return kLeft;
    return kRight;
}

std::string directionName(Vec2i d) {
    if (d == kUp) return "up";
    if (d == kDown) return "down";
    if (d == kLeft) return "left";
    if (d == kRight) return "right";
    return "none";
}

Vec2i applyTurn(Vec2i candidate, Vec2i direction, Vec2i oldDir) {
    if (std::abs(candidate.y) == std::abs(direction.y)) return direction;
    // With the last step up and a turn to left pending, down passes the first test but fails here,
    // as it would reverse the snake into its neck.
    if (std::abs(candidate.y) != std::abs(oldDir.y)) return candidate;
    return direction;
}

engine::Color32 switchColor(engine::Random& random) {
    static constexpr engine::Color32 kColors[8] = {
        {255, 0, 0, 255},   {255, 122, 0, 255}, {255, 255, 0, 255}, {0, 255, 0, 255},
        {0, 255, 122, 255}, {0, 255, 255, 255}, {0, 122, 255, 255}, {255, 0, 255, 255},
    };
    const int n = random.range(1, 9);
    return kColors[n - 1];
}

std::optional<Vec2i> placementDraw(const std::vector<Vec2i>& open, std::span<const Vec2i> excluded,
                                   engine::Random& random) {
    const int n = static_cast<int>(open.size());
    if (n <= 2) return std::nullopt;
    auto isExcluded = [&](Vec2i c) { return std::find(excluded.begin(), excluded.end(), c) != excluded.end(); };
    // The first draw is the plain one; only when it hits an excluded cell is the choice made
    // among the acceptable positions, which keeps every acceptable cell equally likely.
    const Vec2i first = open[static_cast<std::size_t>(random.range(2, n))];
    if (!isExcluded(first)) return first;
    // With six open cells, one of the last four excluded, each other one gets 1/4 + 1/4 * 1/3 =
    // 1/3.
    std::vector<int> acceptable;
    for (int k = 2; k < n; ++k) {
        if (!isExcluded(open[static_cast<std::size_t>(k)])) acceptable.push_back(k);
    }
    if (acceptable.empty()) return std::nullopt;
    const int pick = acceptable[static_cast<std::size_t>(random.range(0, static_cast<int>(acceptable.size())))];
    return open[static_cast<std::size_t>(pick)];
}

void removeFirst(std::vector<Vec2i>& list, Vec2i c) {
    auto it = std::find(list.begin(), list.end(), c);
    // Erasing keeps the order of the rest, which decides the two leading entries placementDraw
    // skips.
    if (it != list.end()) list.erase(it);
}

}  // namespace game
