// The rules of a game on one board, as plain code: the board, the snake, the three fruits, the
// rainbow fruit, the walls, the score, the speed and the rules' own random stream, in one value
// that takes one step at a time and says what happened. It includes only the standard library,
// so that the game, the verifier, the race and a server all run the very same rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace game::rules {

// Bumped whenever a change of the rules could make an old replay play differently.
inline constexpr int kRulesVersion = 1;

struct Cell {
    int x = 0;
    int y = 0;
    friend bool operator==(Cell, Cell) = default;
    friend Cell operator+(Cell a, Cell b) { return {a.x + b.x, a.y + b.y}; }
};
inline constexpr Cell kNoCell{-1, -1};
inline constexpr Cell kUp{0, 1};

// A draw from [lo, hi) on a 64-bit Mersenne twister, by rejection so that every value is equally
// likely: the one draw of the game, the rules' stream and the engine's alike, since a replay
// depends on the bits each takes.
int drawIn(std::mt19937_64& gen, int lo, int hi);

// splitmix64: neighbouring inputs give unrelated outputs (seeds of days, of games in turn).
constexpr std::uint64_t splitmix64(std::uint64_t x) {
    std::uint64_t z = x + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The rules' random stream.
class Rng {
public:
    explicit Rng(std::uint64_t seed = 1) : gen_(seed) {}
    int range(int lo, int hi) { return drawIn(gen_, lo, hi); }

private:
    std::mt19937_64 gen_;
};

enum class Edge : std::uint8_t { Wrap, DeadlyBorder, DeadlyOffBoard };

struct SpeedStep {
    int below;   // the rate holds while the score is below this
    float rate;  // steps a second
    friend bool operator==(SpeedStep, SpeedStep) = default;
};

// Everything that sets one game's rules apart: what the map's row gives (edge, walls, points,
// rainbow cadence and wait, speeds) and what its scene gives (board, growth, wrap distance and
// the start values).
struct Config {
    Edge edge = Edge::Wrap;
    bool walls = false;
    int fruit0Lo = 7, fruit0Hi = 14;  // points of the first fruit, upper bound excluded
    int fruitLo = 7, fruitHi = 14;    // of the other two
    bool checkBeforeCount = false;    // the rainbow check runs before the eaten fruit counts
    int rainbowEvery = 5;
    int rainbowWaitLo = 3, rainbowWaitHi = 6;  // whole real seconds, upper bound excluded
    std::vector<SpeedStep> speeds;
    float startRate = 10;  // the rate of the very first wait, before the score sets one
    // The scene's values.
    float gridSize = 16;
    float gridSpacing = 1;
    int excessLength = 2;
    int fruitScore = 1;
    int cikis = 0;  // how many cells a wrap moves
    Cell rainbowIndex{};
    Cell oldDir{};
    bool alive = true;
    bool rainbowActive = false;
    // The relaxed rules, a player's choice: no fruit on a deadly cell, and the speed stops rising
    // at kRelaxedTopRate.
    bool relaxed = false;
    friend bool operator==(const Config&, const Config&) = default;
};

inline constexpr float kRelaxedTopRate = 14;

// 64 bits over the whole configuration and the rules version: what a new replay code names.
std::uint64_t fingerprint(const Config& c);
// The 16 bits that older codes name: the scene's values only, as they were fingerprinted then.
std::uint32_t boardFingerprint16(const Config& c);

// The number of cells a side for rows of world points from -size/2 while below spacing + size/2,
// counted in 32-bit floats as the board is laid out.
Cell boardBounds(float gridSize, float gridSpacing);
// Every cell, column by column, bottom to top.
std::vector<Cell> fillOpenCells(Cell bounds);
// The turning rule: a candidate is taken only when it is perpendicular both to the current
// direction and to the latest step, so the snake never reverses and turns once per step.
Cell applyTurn(Cell candidate, Cell direction, Cell oldDir);
// The eight opaque colours a fruit eaten gives the snake and the fruit, as RGBA bytes.
inline constexpr std::array<std::array<std::uint8_t, 4>, 8> kPalette{{
    {255, 0, 0, 255},
    {255, 122, 0, 255},
    {255, 255, 0, 255},
    {0, 255, 0, 255},
    {0, 255, 122, 255},
    {0, 255, 255, 255},
    {0, 122, 255, 255},
    {255, 0, 255, 255},
}};
// One of the eight colours of the palette, each with probability 1/8: its index.
int drawColour(Rng& random);
// Uniform among the positions 2 and later of `open` whose cell is not excluded: the same
// distribution as redrawing until a cell is acceptable, but bounded. None when no position is.
std::optional<Cell> placementDraw(const std::vector<Cell>& open, std::span<const Cell> excluded, Rng& random);
// The rate for score `score`, or none at or above the table's last bound.
const SpeedStep* speedFor(const Config& c, int score);
// The rate the tick takes at `score`, from `current`: the table's (kept past its last bound),
// no faster than the relaxed rules allow.
float rateFor(const Config& c, int score, float current);
// Whether entering `c` kills by the edge rule (walls aside).
bool deadlyEdge(const Config& c, Cell bounds, Cell cell);

// What one step did, in the order the rules did it.
struct Events {
    Cell target;           // the cell the head aimed at, after a wrap
    int edgeDeaths = 0;    // deadly edges met (a corner of a deadly border is two)
    bool onBoard = false;  // the head stayed on the board, so the rest of the step ran
    int fruit = -1;        // the fruit eaten, 0..2
    int fruitPoints = 0;
    int fruitColour = -1, snakeColour = -1;  // palette indices drawn when a fruit is eaten
    bool rainbowPlaced = false;              // a new rainbow fruit, on rainbowCell() for rainbowWait() s
    bool rainbowEaten = false;
    int rainbowPoints = 0;
    int rainbowSnakeColour = -1;
    int wallDeaths = 0;
    bool grew = false;                 // the tail stayed: a new segment fills the cell the head left
    bool bodyHit = false;              // the head met the body: the snake is dead where it stands
    std::array<bool, 3> fruitMoved{};  // fruit that came back after finding no cell before
    bool boardCleared = false;
    bool died() const { return edgeDeaths + wallDeaths > 0 || bodyHit; }
};

class Game {
public:
    Game(const Config& config, std::uint64_t seed);

    const Config& config() const { return config_; }
    Cell bounds() const { return bounds_; }

    // Steering: the turning rule against the current direction, or a direction as recorded.
    void steer(Cell wish) { direction_ = applyTurn(wish, direction_, oldDir_); }
    void setDirection(Cell d) { direction_ = d; }
    // One step along the current direction.
    Events step();
    // The head step to any cell: the edge rule, fruit, the rainbow fruit, walls, then the tail
    // and the body. A step is this towards the head's neighbour.
    Events moveHeadTo(Cell target);
    // The rainbow fruit's time is up (a real-time event): whether one was on the board.
    bool expireRainbow();

    // The state.
    std::span<const Cell> snake() const { return {body_.data() + tail_, body_.size() - tail_}; }  // tail first
    // The open-cell list in its order, made on asking: the rules keep it in a faster form.
    std::vector<Cell> openCells() const;
    Cell head() const { return head_; }
    Cell direction() const { return direction_; }
    Cell oldDir() const { return oldDir_; }
    const std::array<Cell, 3>& fruits() const { return fruits_; }
    const std::array<Cell, 18>& walls() const { return walls_; }
    Cell rainbowCell() const { return rainbowIndex_; }
    bool rainbowActive() const { return rainbowActive_; }
    int rainbowWait() const { return rainbowWait_; }  // of the latest rainbow fruit
    int eaten() const { return ranbowCount_; }
    int rainbowsEaten() const { return rainbowsEaten_; }
    int growthPending() const { return excessLength_; }
    int score() const { return score_; }
    bool alive() const { return alive_; }
    bool over() const { return over_; }
    long steps() const { return steps_; }
    // Whether a step along `heading` frees the tail's cell: not while the snake grows, nor when
    // that step eats.
    bool tailMovesToward(Cell heading) const;

private:
    bool rainbowCheckAndSpawn();
    void placeFruit(int i);
    std::size_t exclusions(std::vector<Cell>& out, int fruit) const;
    void eatFruit(Cell at, Events& ev);
    Cell wrap(Cell p, Cell& characterPos) const;
    std::optional<Cell> drawOpen(std::span<const Cell> excluded);
    std::size_t cellIndex(Cell c) const { return static_cast<std::size_t>(c.x * bounds_.y + c.y); }
    bool onBoard(Cell c) const { return c.x >= 0 && c.x < bounds_.x && c.y >= 0 && c.y < bounds_.y; }
    // The open-cell list's order is part of the rules (placement draws a position of it). It is
    // kept as slots in that order, a freed cell taking a new slot at the end and an erased one
    // leaving its slot empty, with a bit a slot for whether it is in use: a push and an erasure
    // cost one write each, every step, and finding a position (only when something is placed)
    // counts the bits a word at a time.
    void openPush(Cell c);
    void openErase(Cell c);
    Cell openAt(int position) const;
    int openPosition(int slot) const;
    void openCompact();

    Config config_;
    Cell bounds_;
    Rng random_;
    // The snake, tail first, from body_[tail_]: the tail leaves by moving tail_, and the buffer
    // is closed up once the part left behind is as long as the snake.
    std::vector<Cell> body_;
    std::size_t tail_ = 0;
    std::vector<Cell> slots_;   // the open cells in list order; kNoCell where one was erased
    std::vector<std::uint64_t> inUse_;  // a bit a slot: set while its cell is open
    std::vector<int> slotOf_;            // per cell: its slot, or -1 when it is not open
    int open_ = 0, slotCap_ = 0;
    // Per cell: whether the snake covers it.
    std::vector<std::uint8_t> covered_;
    std::vector<Cell> excluded_;  // room for a placement's exclusions, kept between draws
    std::vector<int> excludedAt_;  // and for their positions in the open-cell list
    std::vector<Cell> deadly_;     // the cells where eating kills, for the relaxed rules
    std::array<Cell, 3> fruits_{};
    std::array<Cell, 18> walls_{};
    Cell rainbowIndex_, head_, direction_ = kUp, oldDir_, characterPos_;
    Cell entering_ = kNoCell;
    bool rainbowActive_ = false, alive_ = true, over_ = false;
    int rainbowWait_ = 0, ranbowCount_ = 0, rainbowsEaten_ = 0, excessLength_ = 0, score_ = 0;
    long steps_ = 0;
};

// Everything a step decides, hashed: the snake, the fruit, the rainbow, the score and the growth.
std::uint32_t stateHash(const Game& g);

}  // namespace game::rules
