// The board as the scenes draw it (its world points), the open-cell list, the direction names and
// the colours, over the rules library. No scene needed.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace game {

using engine::Vec2f;
using engine::Vec2i;

inline constexpr Vec2i kUp{0, 1};
inline constexpr Vec2i kDown{0, -1};
inline constexpr Vec2i kLeft{-1, 0};
inline constexpr Vec2i kRight{1, 0};

struct Board {
    std::vector<Vec2f> coordinates;  // row by row from the bottom row up
    Vec2i gridBounds;
    bool onBoard(Vec2i c) const { return c.x >= 0 && c.x < gridBounds.x && c.y >= 0 && c.y < gridBounds.y; }
    Vec2f worldPoint(Vec2i c) const { return coordinates[static_cast<std::size_t>(c.x + c.y * gridBounds.x)]; }
};

// Where a point of the board, in cells (a fraction of a cell between two), stands on the canvas
// under `camera`; a board of one column counts a cell as one world unit.
engine::Vec2f cellToCanvas(const engine::Camera& camera, const Board& b, Vec2f cell);

// Rows of world points from -gridSize/2 while below gridSpacing + gridSize/2, in 32-bit floats.
Board buildBoard(float gridSize, float gridSpacing);
// Every cell, column by column, bottom to top.
std::vector<Vec2i> fillOpenCells(Vec2i gridBounds);

// "up", "down", "left" give those; every other text gives right.
Vec2i newDirection(const std::string& name);
std::string directionName(Vec2i d);

// The turning rule: a candidate is taken only when it is perpendicular both to the current
// direction and to the latest step, so the snake never reverses and turns once per step.
Vec2i applyTurn(Vec2i candidate, Vec2i direction, Vec2i oldDir);

// One of the eight opaque colours, each with probability 1/8 (the menu's snake draws these from
// a stream of its own).
engine::Color32 switchColor(engine::Random& random);
// A colour of the rules' palette by its index.
engine::Color32 paletteColor(int index);

// Removes the first entry equal to `c`.
void removeFirst(std::vector<Vec2i>& list, Vec2i c);

}  // namespace game
