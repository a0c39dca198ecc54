// The menu's demonstration snake: the map's board and step without fruit, walls, score or
// steering. It glides right, wraps at the edge and keeps going while the menu is open.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/gameplay/rules.h"
#include "game/gameplay/snake_body.h"

namespace game {

class MainSnake : public engine::Behaviour, public SnakePoseSource, private SnakeState {
public:
    MainSnake();

    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif

    void MoveSnakeHead(Vec2i newPos);
    // Class-wide like the maps' rates (the game state's); every start of the menu sets it to 10 again.
    float updatesPerSecond() const;
    Vec2i newDirection(const std::string& name) const { return game::newDirection(name); }
    void buttonDirection(const std::string& name) { newDir2 = newDirection(name); }
    engine::Color32 switchColor() { return game::switchColor(engine().random); }

    // Read access for tests.
    const std::vector<Vec2i>& snakeCells() const { return body_.snakeIndexes; }
    const std::vector<Vec2i>& openCells() const { return body_.opneIndexes; }
    const std::deque<engine::GameObject*>& segments() const { return body_.snakeSegment; }
    const Board& board() const { return body_.board; }
    Vec2i head() const { return snakeHeadIndex; }
    Vec2i currentDirection() const { return direction; }
    Vec2i wantedDirection() const { return newDir2; }
    Vec2i lastWrap() const { return characterPos; }
    int growthLeft() const { return excessLength; }
    SnakePose pose() const override;

private:
    engine::Task MovementUpdate();

    Vec2i snakeHeadIndex;
    Vec2i characterPos;
    Vec2i lastX;
    Vec2i direction;
};

}  // namespace game
