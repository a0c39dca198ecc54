/*
 * Moves a snake by taking a segment from the tail, or making one while growth is pending, and
 * putting it down as the new head. The cells, the segments and the open cells change together, so
 * build comes first, then placeHead, and after that each tailStep is followed by moveHead with the
 * segment it returned. Between those two calls the lists are one entry short of the finished step.
 */
#include "snake_body.h"

#include <algorithm>

#include "engine/fields.h"
#include "game/pictures/pictures.h"

namespace game {

void SnakeBody::describeBoard(engine::Fields& f, SnakeBody& body, float& gridSize, float& gridSpacing,
                              float& nodeSize) {
    f.field("SnakeSegmentHolder", body.SnakeSegmentHolder);
    f.prefab("snakeSegmentPrefab", body.snakeSegmentPrefab, body.SnakeSegmentHolder);
    f.field("gridSize", gridSize);
    f.field("gridSpacing", gridSpacing);
    f.field("nodeSize", nodeSize);
    if (gridSpacing <= 0) f.fail("gridSpacing", "must be greater than 0");
    // Size 200 at spacing 1 runs from -100 to 100, which is the limit of 201 cells.
    if (gridSize < 0 || gridSize / gridSpacing > 200) f.fail("gridSize", "must give a board of 1 to 201 cells a row");
}

void SnakeBody::describeGrowth(engine::Fields& f, int& excessLength) {
    f.field("excessLength", excessLength, 0, kMaxExcessLength);
}

void SnakeBody::checkWrap(engine::Fields& f, float gridSize, float gridSpacing, int cikis) {
    const Board b = buildBoard(gridSize, gridSpacing);
    // With 11 cells and a wrap of 12, wrapEdges would send x = -1 to 11 and straight back to -1,
    // off the board.
    if (cikis != b.gridBounds.x)
        f.fail("cikis", "must equal the number of cells in a row (" + std::to_string(b.gridBounds.x) + ")");
}

void SnakeBody::build(float gridSize, float gridSpacing) {
    board = buildBoard(gridSize, gridSpacing);
    opneIndexes = fillOpenCells(board.gridBounds);
}

Vec2i SnakeBody::placeHead(engine::Engine& e, Vec2i facing) {
    const Vec2i head = startCell();
    snakeIndexes.push_back(head);
    removeFirst(opneIndexes, head);
    const Vec2f p = board.worldPoint(head);
    snakeSegment.push_back(e.instantiate(*snakeSegmentPrefab, {p.x, p.y, 0}, SnakeSegmentHolder));
    markHead(facing);
    return head;
}

engine::GameObject* SnakeBody::tailStep(engine::Engine& e, int& excessLength, Vec2i head) {
    if (excessLength > 0) {
        --excessLength;
        const Vec2f p = board.worldPoint(head);
        // The tail keeps its cell, and the new segment joins snakeSegment only in moveHead.
        return e.instantiate(*snakeSegmentPrefab, {p.x, p.y, 0}, SnakeSegmentHolder);
    }
    excessLength = 0;
    auto* segment = snakeSegment.front();
    snakeSegment.pop_front();
    // Freed before the head moves, so the head may enter the cell the tail is leaving; moveHead
    // then takes it off the open list again.
    opneIndexes.push_back(snakeIndexes.front());
    snakeIndexes.erase(snakeIndexes.begin());
    return segment;
}

bool SnakeBody::covers(Vec2i c) const {
    return std::find(snakeIndexes.begin(), snakeIndexes.end(), c) != snakeIndexes.end();
}

void SnakeBody::moveHead(Vec2i c, engine::GameObject* segment, Vec2i facing) {
    snakeIndexes.push_back(c);
    removeFirst(opneIndexes, c);
    place(segment, c);
    snakeSegment.push_back(segment);
    // Comes after the push, because markHead finds the head and the neck by their places at the
    // end of the list.
    markHead(facing);
}

void SnakeBody::markHead(Vec2i direction) const {
    if (snakeSegment.empty()) return;
    // A segment is missing where the scene's object limit refused its copy.
    if (auto* neck = snakeSegment.size() > 1 ? snakeSegment[snakeSegment.size() - 2] : nullptr; neck && neck->visual)
        neck->visual->picture.clear();
    auto* head = snakeSegment.back();
    if (!head || !head->visual) return;
    head->visual->picture = eyesPicture(direction);
}

void SnakeBody::place(engine::GameObject* o, Vec2i c) const {
    // worldPoint does not check its index, so a cell off the board leaves the object where it
    // stands.
    if (!o || !board.onBoard(c)) return;
    const Vec2f p = board.worldPoint(c);
    o->setPosition({p.x, p.y, 0});
}

// Each test sees the result of the one before, so a corner can wrap on both axes. On 11 cells (-1,
// 4) becomes (10, 4); without a wrap characterPos is left untouched.
Vec2i wrapEdges(Vec2i p, Vec2i g, int cikis, Vec2i& characterPos) {
    if (p.x < 0) p = characterPos = {p.x + cikis, p.y};
    if (p.x >= g.x) p = characterPos = {p.x - cikis, p.y};
    if (p.y < 0) p = characterPos = {p.x, p.y + cikis};
    if (p.y >= g.y) p = characterPos = {p.x, p.y - cikis};
    return p;
}

SnakePose SnakeBody::pose(const StepClock& clock, double gameTime, Vec2i direction,
                          const engine::Material* material) const {
    SnakePose p;
    // The pose points into this body, so it must not outlive it, and a later step changes the
    // cells it shows.
    p.board = &board;
    p.cells = &snakeIndexes;
    p.direction = p.heading = direction;
    p.progress = clock.progress(gameTime);
    p.stepSeconds = clock.length;
    p.color = material ? material->color : engine::Color{};
    return p;
}

double StepClock::progress(double gameTime) const {
    // A wait without length counts as finished, which also avoids dividing by zero. Otherwise a
    // wait of 0.1 begun at 2.0 stands at 0.5 when game time is 2.05.
    if (length <= 0) return 1;
    return std::clamp((gameTime - from) / length, 0.0, 1.0);
}

#if SNAKE_TRACE
nlohmann::json traceCell(Vec2i c) { return {c.x, c.y}; }

nlohmann::json traceCells(const std::vector<Vec2i>& cells) {
    // Made an array at once, so that an empty list is written as [] and not as null.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : cells) out.push_back(traceCell(c));
    return out;
}
#endif

}  // namespace game
