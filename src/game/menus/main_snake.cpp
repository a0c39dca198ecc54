#include "game/menus/main_snake.h"

#include <algorithm>

#include "engine/fields.h"
#include "game/game_state.h"

namespace game {

MainSnake::MainSnake() {
    operationText("buttonDirection", [this](const std::string& d) { buttonDirection(d); });
}

void MainSnake::describe(engine::Fields& f) {
    SnakeBody::describeBoard(f, body_, gridSize, gridSpacing, nodeSize);
    f.optional("lastX", lastX);
    SnakeBody::describeGrowth(f, excessLength);
    f.optional("fruitScore", fruitScore, kMinFruitScore, kMaxFruitScore);
    f.field("snakeMaterial", snakeMaterial);
    f.field("cikis", cikis);
    SnakeBody::checkWrap(f, gridSize, gridSpacing, cikis);
}

void MainSnake::start() {
    auto& e = engine();
    gameState(e).mainSnakeUpdatesPerSecond = kStartUpdatesPerSecond;
    snakeMaterial->setColor("_Color", {1, 1, 1, 1});
    direction = kRight;
    body_.snakeSegmentPrefab->scale = {nodeSize, nodeSize, nodeSize};
    body_.build(gridSize, gridSpacing);
    snakeHeadIndex = body_.placeHead(e, direction);
    startTask(MovementUpdate());
    newDir2 = newDirection("up");
}

float MainSnake::updatesPerSecond() const { return gameState(engine()).mainSnakeUpdatesPerSecond; }

void MainSnake::update() {
    // Nobody steers this snake: the turning rule sees only its own direction.
    direction = applyTurn(direction, direction, oldDir);
}

engine::Task MainSnake::MovementUpdate() {
    // Game time, like the maps' tick; the loop lasts as long as the menu, so the snake
    // crosses the board and wraps again and again.
    stepClock_.begin(engine().clock.gameTime, 1.0f / updatesPerSecond());
    for (;;) {
        co_await engine::waitGame(1.0f / updatesPerSecond());
        stepClock_.next(1.0f / updatesPerSecond());
        MoveSnakeHead(snakeHeadIndex + direction);
    }
}

void MainSnake::MoveSnakeHead(Vec2i newPos) {
    oldDir = direction;
    newPos = wrapEdges(newPos, body_.board.gridBounds, cikis, characterPos);
    // Only a cell further out than one wrap can reach is still off; it has no world point.
    if (!body_.board.onBoard(newPos)) return;

    engine::GameObject* segment = body_.tailStep(engine(), excessLength, snakeHeadIndex);
    // Running into itself only turns the snake red; there is no game over on the menu.
    if (body_.covers(newPos)) {
        snakeMaterial->setColor("_Color", {1, 0, 0, 1});
        return;
    }
    snakeHeadIndex = newPos;
    body_.moveHead(newPos, segment, oldDir);
}

SnakePose MainSnake::pose() const {
    SnakePose p = body_.pose(stepClock_, engine().clock.gameTime, direction, snakeMaterial);
    p.tailMoves = excessLength == 0;
    p.wraps = true;
    p.wrapBy = cikis;
    return p;
}

#if SNAKE_TRACE
void MainSnake::trace(nlohmann::json& frame) const { frame["menu"]["snake"] = traceCells(body_.snakeIndexes); }
#endif

}  // namespace game
