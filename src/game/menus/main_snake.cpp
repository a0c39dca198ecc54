#include "game/menus/main_snake.h"

#include <algorithm>

#include "engine/fields.h"

namespace game {

namespace {
nlohmann::json cell(Vec2i c) { return {c.x, c.y}; }
}  // namespace

MainSnake::MainSnake() {
    operationText("buttonDirection", [this](const std::string& d) { buttonDirection(d); });
}

void MainSnake::describe(engine::Fields& f) {
    f.field("snakeSegmentPrefab", snakeSegmentPrefab);
    f.field("SnakeSegmentHolder", SnakeSegmentHolder);
    f.optional("lastX", lastX);
    f.field("gridSize", gridSize);
    f.field("gridSpacing", gridSpacing);
    f.field("nodeSize", nodeSize);
    f.field("excessLength", excessLength);
    f.optional("fruitScore", fruitScore);
    f.field("snakeMaterial", snakeMaterial);
    f.field("cikis", cikis);
    if (gridSpacing <= 0) f.fail("gridSpacing", "must be greater than 0");
    if (gridSize < 0 || gridSize / gridSpacing > 200) f.fail("gridSize", "must give a board of 1 to 200 cells a row");
    // Any other wrap distance would step the snake off the board.
    const Board b = buildBoard(gridSize, gridSpacing);
    if (cikis != b.gridBounds.x)
        f.fail("cikis", "must equal the number of cells in a row (" + std::to_string(b.gridBounds.x) + ")");
}

void MainSnake::start() {
    auto& e = engine();
    updatesPerSecond = 10;
    snakeMaterial->setColor("_Color", {1, 1, 1, 1});
    direction = kRight;
    snakeSegmentPrefab->scale = {nodeSize, nodeSize, nodeSize};
    board_ = buildBoard(gridSize, gridSpacing);
    opneIndexes = fillOpenCells(board_.gridBounds);
    snakeHeadIndex = {board_.gridBounds.x / 2, board_.gridBounds.y / 2};
    snakeIndexes.push_back(snakeHeadIndex);
    removeFirst(opneIndexes, snakeHeadIndex);
    const Vec2f p = board_.worldPoint(snakeHeadIndex);
    snakeSegment.push_back(e.instantiate(*snakeSegmentPrefab, {p.x, p.y, 0}, SnakeSegmentHolder));
    startTask(MovementUpdate());
    newDir2 = newDirection("up");
}

void MainSnake::update() {
    // Nobody steers this snake: the turning rule sees only its own direction.
    direction = applyTurn(direction, direction, oldDir);
}

engine::Task MainSnake::MovementUpdate() {
    // Game time, like the maps' tick; the loop lasts as long as the menu, so the snake
    // crosses the board and wraps again and again.
    for (;;) {
        co_await engine::waitGame(1.0f / updatesPerSecond);
        MoveSnakeHead(snakeHeadIndex + direction);
    }
}

void MainSnake::MoveSnakeHead(Vec2i newPos) {
    oldDir = direction;
    const Vec2i g = board_.gridBounds;
    if (newPos.x < 0) newPos = characterPos = {newPos.x + cikis, newPos.y};
    if (newPos.x >= g.x) newPos = characterPos = {newPos.x - cikis, newPos.y};
    if (newPos.y < 0) newPos = characterPos = {newPos.x, newPos.y + cikis};
    if (newPos.y >= g.y) newPos = characterPos = {newPos.x, newPos.y - cikis};
    // Only a cell further out than one wrap can reach is still off; it has no world point.
    if (!board_.onBoard(newPos)) return;

    engine::GameObject* segment;
    if (excessLength > 0) {
        --excessLength;
        const Vec2f p = board_.worldPoint(snakeHeadIndex);
        segment = engine().instantiate(*snakeSegmentPrefab, {p.x, p.y, 0}, SnakeSegmentHolder);
    } else {
        excessLength = 0;
        segment = snakeSegment.front();
        snakeSegment.pop_front();
        opneIndexes.push_back(snakeIndexes.front());
        snakeIndexes.erase(snakeIndexes.begin());
    }

    // Running into itself only turns the snake red; there is no game over on the menu.
    if (std::find(snakeIndexes.begin(), snakeIndexes.end(), newPos) != snakeIndexes.end()) {
        snakeMaterial->setColor("_Color", {1, 0, 0, 1});
        return;
    }
    snakeHeadIndex = newPos;
    snakeIndexes.push_back(newPos);
    removeFirst(opneIndexes, newPos);
    const Vec2f p = board_.worldPoint(newPos);
    segment->setPosition({p.x, p.y, 0});
    snakeSegment.push_back(segment);
}

void MainSnake::trace(nlohmann::json& frame) const {
    nlohmann::json snake = nlohmann::json::array();
    for (const auto& c : snakeIndexes) snake.push_back(cell(c));
    frame["menu"]["snake"] = std::move(snake);
}

}  // namespace game
