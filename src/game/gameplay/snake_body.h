// The snake on its board: its cells, the open-cell list and its segment objects, kept in
// agreement by the start-up and the tail and head steps that every snake of the game shares.
#pragma once

#include <deque>
#include <vector>

#include "engine/engine.h"
#include "game/gameplay/rules.h"

namespace engine {
class Fields;
}

namespace game {

// How far the movement tick's current wait has run, mirroring the chained game-time wait:
// each wait starts where the last one was due, so the overshoot of a late frame is kept.
struct StepClock {
    double from = 0;
    double length = 0.1;
    void begin(double gameTime, double seconds) {
        from = gameTime;
        length = seconds;
    }
    void next(double seconds) {
        from += length;
        length = seconds;
    }
    double progress(double gameTime) const;
};

// What a snake's drawing needs from its rules, read fresh every frame.
struct SnakePose {
    const Board* board = nullptr;
    const std::vector<Vec2i>* cells = nullptr;  // tail first
    Vec2i direction;
    // Where the next step goes: a turn asked for shows a frame before the rules take it.
    Vec2i heading;
    double progress = 0;       // of the wait before the next step, 0..1
    double stepSeconds = 0.1;  // game seconds of that wait
    bool tailMoves = true;     // the next step frees the tail's cell
    bool wraps = false;        // leaving one edge enters at the other
    int wrapBy = 0;            // how many cells a wrap moves
    bool over = false;         // the game is over: the snake stands still
    Vec2i fatalCell{-1, -1};   // where the head met its end, when over
    int eaten = 0;             // fruit eaten so far, to see a new one go
    int rainbowsEaten = 0;     // of which rainbow fruits
    int score = 0;             // the score, to show what a fruit was worth
    engine::Color color;
};

class SnakePoseSource {
public:
    virtual ~SnakePoseSource() = default;
    virtual SnakePose pose() const = 0;
};
// The ranges a scene may give the growth values. A snake grows at most one cell a step and
// every fruit it eats makes it grow, so a game eats at most a few fruits per cell of the
// largest board (201 x 201): the pending growth then stays far below 2^31 and so does the score.
inline constexpr int kMaxExcessLength = 10000;
inline constexpr int kMinFruitScore = 1;
inline constexpr int kMaxFruitScore = 1000;

struct SnakeBody {
    Board board;
    std::vector<Vec2i> snakeIndexes;  // tail first, head last
    std::vector<Vec2i> opneIndexes;   // every cell the snake does not cover
    std::deque<engine::GameObject*> snakeSegment;
    engine::GameObject* snakeSegmentPrefab = nullptr;
    engine::GameObject* SnakeSegmentHolder = nullptr;

    // The template and holder fields, and the board values with their checks.
    static void describeBoard(engine::Fields& f, SnakeBody& body, float& gridSize, float& gridSpacing, float& nodeSize);
    // The initial growth, in its range.
    static void describeGrowth(engine::Fields& f, int& excessLength);
    // Refuses a wrap distance that would step off the board.
    static void checkWrap(engine::Fields& f, float gridSize, float gridSpacing, int cikis);

    // Builds the board and the open-cell list, column by column.
    void build(float gridSize, float gridSpacing);
    // The middle cell, where the snake starts.
    Vec2i startCell() const { return {board.gridBounds.x / 2, board.gridBounds.y / 2}; }
    // A one-segment snake on the middle cell, facing `facing`; returns that cell.
    Vec2i placeHead(engine::Engine& e, Vec2i facing);
    // The tail step: a growing snake gets a new segment on `head`, the cell being left;
    // otherwise the tail's segment is taken and its cell freed. Returns the segment to move.
    engine::GameObject* tailStep(engine::Engine& e, int& excessLength, Vec2i head);
    bool covers(Vec2i c) const;
    // The head enters `c` with `segment`, moving along `facing`.
    void moveHead(Vec2i c, engine::GameObject* segment, Vec2i facing);
    // Gives the head segment eyes looking along `direction`; the segment behind loses them.
    void markHead(Vec2i direction) const;
    // The pose shared by every snake: its cells, direction, tick and colour.
    SnakePose pose(const StepClock& clock, double gameTime, Vec2i direction, const engine::Material* material) const;
    // Stands an object on a cell's world point.
    void place(engine::GameObject* o, Vec2i c) const;
};

// What every snake of the game keeps beside its body (the maps' and the menu's): the values its
// scene gives (the board, the growth, the fruit's worth, the wrap, its material), the directions
// of the turning rule and the tick's clock for the drawing.
struct SnakeState {
    // The board, the snake's lists and its segments.
    SnakeBody body_;
    float gridSize = 10;
    float gridSpacing = 1;
    float nodeSize = 1;
    int excessLength = 0;
    int fruitScore = 1;
    int cikis = 0;
    engine::Material* snakeMaterial = nullptr;
    Vec2i oldDir;          // the latest step's direction
    Vec2i newDir2;         // the turn asked for
    StepClock stepClock_;  // for the drawing only: the tick's progress
};

// The wrap across the edges by `cikis` cells, each change also kept in `characterPos`.
Vec2i wrapEdges(Vec2i p, Vec2i gridBounds, int cikis, Vec2i& characterPos);

#if SNAKE_TRACE
nlohmann::json traceCell(Vec2i c);
nlohmann::json traceCells(const std::vector<Vec2i>& cells);
#endif

}  // namespace game
