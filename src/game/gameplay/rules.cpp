/*
 * Turns a scene's grid size and spacing into world points and cell lists, and hands turns and
 * colours to the rules library. buildBoard comes first, since the other board helpers read its
 * bounds and points. Nothing is kept between calls.
 */
#include "rules.h"

#include <algorithm>
#include <cstdlib>

#include "game/rules/rules.h"

namespace game {

Board buildBoard(float gridSize, float gridSpacing) {
    Board b;
    // The negated test refuses NaN as well; a zero step would never end the loops. The result has
    // no points, so worldPoint must not be asked of it.
    if (!(gridSpacing > 0)) return b;
    float y = gridSize * -0.5f;
    while (y < gridSpacing + gridSize * 0.5f) {
        // Counted once a row for both axes, as x runs over the same range as y: size 10 and
        // spacing 1 give -5 to 5, so 11 by 11.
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

engine::Vec2f cellToCanvas(const engine::Camera& camera, const Board& b, Vec2f cell) {
    const Vec2f origin = b.worldPoint({0, 0});
    const float spacing = b.gridBounds.x > 1 ? b.worldPoint({1, 0}).x - origin.x : 1.0f;
    return camera.toCanvas({origin.x + cell.x * spacing, origin.y + cell.y * spacing, 0});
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
    // A zero vector ends here, and newDirection would read this text back as right.
    return "none";
}

Vec2i applyTurn(Vec2i candidate, Vec2i direction, Vec2i oldDir) {
    const rules::Cell c =
        rules::applyTurn({candidate.x, candidate.y}, {direction.x, direction.y}, {oldDir.x, oldDir.y});
    return {c.x, c.y};
}

engine::Color32 paletteColor(int index) {
    // An index past the palette's end wraps round.
    const auto& c = rules::kPalette[static_cast<std::size_t>(index) % rules::kPalette.size()];
    return {c[0], c[1], c[2], c[3]};
}

engine::Color32 switchColor(engine::Random& random) { return paletteColor(rules::drawIn(random, 1, 9) - 1); }

void removeFirst(std::vector<Vec2i>& list, Vec2i c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
}

}  // namespace game
