#include "game/rules/rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace game::rules {

namespace {

// The walled maps' two bars of wall, nine cells each: every cell takes the row of the open-cell
// list's entry k, from 8 to 16, and stands in the bar's column.
struct WallPlacement {
    int k;
    int column;
};
constexpr std::array<WallPlacement, 18> kWallLayout = [] {
    std::array<WallPlacement, 18> layout{};
    std::size_t i = 0;
    for (const int column : {6, 18})
        for (int k = 8; k <= 16; ++k) layout[i++] = {k, column};
    return layout;
}();

// FNV-1a over little-endian words, in 32 and 64 bits.
template <typename H, H kBasis, H kPrime>
struct Fnv {
    H h = kBasis;
    void add(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xffu;
            h *= kPrime;
        }
    }
    void add(int v) { add(static_cast<std::uint32_t>(v)); }
    void add(bool v) { add(v ? 1u : 0u); }
    void add(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        add(bits);
    }
    void add(Cell c) {
        add(c.x);
        add(c.y);
    }
};
using Fnv32 = Fnv<std::uint32_t, 2166136261u, 16777619u>;

// The set bits of a word, counted in parallel (the library keeps to the headers it may use).
constexpr int bitsSet(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}
// The place of the lowest set bit of a word that has one.
constexpr int lowestBit(std::uint64_t x) { return bitsSet((x & (~x + 1)) - 1); }
static_assert(bitsSet(0) == 0 && bitsSet(~std::uint64_t{0}) == 64 && bitsSet(0xf0f0) == 8);
static_assert(lowestBit(1) == 0 && lowestBit(0x80) == 7 && lowestBit(std::uint64_t{1} << 63) == 63);
using Fnv64 = Fnv<std::uint64_t, 14695981039346656037ull, 1099511628211ull>;

}  // namespace

int drawIn(std::mt19937_64& gen, int lo, int hi) {
    if (hi <= lo) return lo;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t r;
    do r = gen();
    while (r >= limit);
    return static_cast<int>(lo + static_cast<std::int64_t>(r % span));
}

std::uint64_t fingerprint(const Config& c) {
    Fnv64 f;
    f.add(kRulesVersion);
    f.add(static_cast<int>(c.edge));
    f.add(c.walls);
    for (const int v : {c.fruit0Lo, c.fruit0Hi, c.fruitLo, c.fruitHi}) f.add(v);
    f.add(c.checkBeforeCount);
    for (const int v : {c.rainbowEvery, c.rainbowWaitLo, c.rainbowWaitHi}) f.add(v);
    f.add(static_cast<int>(c.speeds.size()));
    for (const auto& s : c.speeds) {
        f.add(s.below);
        f.add(s.rate);
    }
    f.add(c.startRate);
    f.add(c.gridSize);
    f.add(c.gridSpacing);
    for (const int v : {c.excessLength, c.fruitScore, c.cikis}) f.add(v);
    f.add(c.rainbowIndex);
    f.add(c.oldDir);
    f.add(c.alive);
    f.add(c.rainbowActive);
    f.add(c.relaxed);
    // Never zero: a zero fingerprint means "none" in a replay.
    return f.h == 0 ? 1 : f.h;
}

std::uint32_t boardFingerprint16(const Config& c) {
    Fnv32 f;
    f.add(c.gridSize);
    f.add(c.gridSpacing);
    f.add(c.excessLength);
    f.add(c.fruitScore);
    f.add(c.cikis);
    f.add(c.rainbowIndex);
    f.add(c.oldDir);
    f.add((c.alive ? 1u : 0u) | (c.rainbowActive ? 2u : 0u));
    return f.h & 0xffffu;
}

Cell boardBounds(float gridSize, float gridSpacing) {
    // The board is square: it has as many cells a row as it has rows.
    int rows = 0;
    if (gridSpacing > 0)
        for (float y = gridSize * -0.5f; y < gridSpacing + gridSize * 0.5f; y = y + gridSpacing) ++rows;
    return {rows, rows};
}

std::vector<Cell> fillOpenCells(Cell bounds) {
    std::vector<Cell> open;
    open.reserve(static_cast<std::size_t>(std::max(0, bounds.x * bounds.y)));
    for (int x = 0; x < bounds.x; ++x)
        for (int y = 0; y < bounds.y; ++y) open.push_back({x, y});
    return open;
}

Cell applyTurn(Cell candidate, Cell direction, Cell oldDir) {
    if (std::abs(candidate.y) == std::abs(direction.y)) return direction;
    if (std::abs(candidate.y) != std::abs(oldDir.y)) return candidate;
    return direction;
}

int drawColour(Rng& random) { return random.range(1, 9) - 1; }

std::optional<Cell> placementDraw(const std::vector<Cell>& open, std::span<const Cell> excluded, Rng& random) {
    const int n = static_cast<int>(open.size());
    if (n <= 2) return std::nullopt;
    auto isExcluded = [&](Cell c) { return std::find(excluded.begin(), excluded.end(), c) != excluded.end(); };
    // The first draw is the plain one; only when it hits an excluded cell is the choice made
    // among the acceptable positions, which keeps every acceptable cell equally likely.
    const Cell first = open[static_cast<std::size_t>(random.range(2, n))];
    if (!isExcluded(first)) return first;
    std::vector<int> acceptable;
    for (int k = 2; k < n; ++k)
        if (!isExcluded(open[static_cast<std::size_t>(k)])) acceptable.push_back(k);
    if (acceptable.empty()) return std::nullopt;
    const int pick = acceptable[static_cast<std::size_t>(random.range(0, static_cast<int>(acceptable.size())))];
    return open[static_cast<std::size_t>(pick)];
}

const SpeedStep* speedFor(const Config& c, int score) {
    for (const auto& s : c.speeds)
        if (score < s.below) return &s;
    return nullptr;
}

float rateFor(const Config& c, int score, float current) {
    const SpeedStep* s = speedFor(c, score);
    const float rate = s ? s->rate : current;
    return c.relaxed ? std::min(rate, kRelaxedTopRate) : rate;
}

bool deadlyEdge(const Config& c, Cell g, Cell p) {
    switch (c.edge) {
        case Edge::DeadlyBorder:
            return p.x <= 0 || p.x >= g.x - 1 || p.y <= 0 || p.y >= g.y;
        case Edge::DeadlyOffBoard:
            return p.x < 0 || p.x >= g.x || p.y < 0 || p.y >= g.y;
        case Edge::Wrap:
            break;
    }
    return false;
}

Game::Game(const Config& config, std::uint64_t seed)
    : config_(config),
      bounds_(boardBounds(config.gridSize, config.gridSpacing)),
      random_(seed),
      slots_(fillOpenCells(bounds_)),
      rainbowIndex_(config.rainbowIndex),
      oldDir_(config.oldDir),
      alive_(config.alive),
      excessLength_(config.excessLength) {
    const int cells = static_cast<int>(slots_.size());
    open_ = cells;
    covered_.assign(slots_.size(), 0);
    slotOf_.resize(slots_.size());
    for (int i = 0; i < cells; ++i) slotOf_[static_cast<std::size_t>(i)] = i;
    // Room for three boards' worth of freed cells before the slots are closed up again, so that
    // closing up costs about a slot a push.
    slotCap_ = 4 * cells + 64;
    slots_.reserve(static_cast<std::size_t>(slotCap_));
    inUse_.resize(static_cast<std::size_t>(slotCap_ / 64 + 1));
    openCompact();
    // The walls and the head's start cell are known before any fruit is placed, so that no
    // starting fruit lies under the head or on a wall. The order of the draws is part of what
    // makes a seed replay the same game.
    if (config_.walls)
        for (std::size_t i = 0; i < kWallLayout.size(); ++i) {
            const auto& w = kWallLayout[i];
            if (w.k >= cells || bounds_.y <= 0) continue;
            walls_[i] = {w.column, slots_[static_cast<std::size_t>(w.k)].y};
        }
    if (config_.relaxed)
        for (const Cell c : slots_)
            if (deadlyEdge(config_, bounds_, c)) deadly_.push_back(c);
    head_ = {bounds_.x / 2, bounds_.y / 2};
    for (int i = 0; i < 3; ++i) placeFruit(i);
    // A one-segment snake on the middle cell, heading up.
    body_.reserve(slots_.size() + 64);
    body_.push_back(head_);
    if (cells > 0) {
        covered_[cellIndex(head_)] = 1;
        openErase(head_);
    }
    // The rainbow fruit is on the board from the start, for a wait of its own.
    rainbowActive_ = true;
    rainbowWait_ = random_.range(config_.rainbowWaitLo, config_.rainbowWaitHi);
}

std::size_t Game::exclusions(std::vector<Cell>& out, int fruit) const {
    // The body is avoided through the open-cell list; these cells are in it but not free. A
    // fruit (fruit >= 0) avoids the other two and the rainbow's cell, the rainbow fruit
    // (fruit < 0) all three fruits.
    out.clear();
    for (int j = 0; j < 3; ++j)
        if (j != fruit) out.push_back(fruits_[static_cast<std::size_t>(j)]);
    out.push_back(head_);
    out.push_back(entering_);
    if (fruit >= 0) out.push_back(rainbowIndex_);
    if (config_.walls) out.insert(out.end(), walls_.begin(), walls_.end());
    // The relaxed rules put nothing to eat where eating it kills.
    // The deadly cells not open are not drawn anyway.
    if (config_.relaxed) out.insert(out.end(), deadly_.begin(), deadly_.end());
    return out.size();
}

void Game::placeFruit(int i) {
    exclusions(excluded_, i);
    // No free cell: the fruit leaves the board until a cell frees up again.
    fruits_[static_cast<std::size_t>(i)] = drawOpen(excluded_).value_or(kNoCell);
}

bool Game::rainbowCheckAndSpawn() {
    if (ranbowCount_ % config_.rainbowEvery != 0 || ranbowCount_ == 0 || rainbowActive_) return false;
    exclusions(excluded_, -1);
    // A board with no free cell gets no rainbow fruit; the next multiple tries again.
    const auto c = drawOpen(excluded_);
    if (!c) return false;
    rainbowActive_ = true;
    rainbowIndex_ = *c;
    rainbowWait_ = random_.range(config_.rainbowWaitLo, config_.rainbowWaitHi);
    return true;
}

void Game::eatFruit(Cell at, Events& ev) {
    for (int i = 0; i < 3; ++i) {
        if (at != fruits_[static_cast<std::size_t>(i)]) continue;
        const bool first = i == 0;
        ev.fruit = i;
        ev.fruitPoints =
            random_.range(first ? config_.fruit0Lo : config_.fruitLo, first ? config_.fruit0Hi : config_.fruitHi);
        score_ += ev.fruitPoints;
        excessLength_ += config_.fruitScore;
        // Hard checks for a rainbow fruit right after placing, before it counts this fruit.
        if (!config_.checkBeforeCount) ++ranbowCount_;
        placeFruit(i);
        if (config_.checkBeforeCount) {
            ev.rainbowPlaced |= rainbowCheckAndSpawn();
            ++ranbowCount_;
        }
        ev.snakeColour = drawColour(random_);
        ev.fruitColour = drawColour(random_);
        if (!config_.checkBeforeCount) ev.rainbowPlaced |= rainbowCheckAndSpawn();
    }
}

Cell Game::wrap(Cell p, Cell& characterPos) const {
    const int by = config_.cikis;
    if (p.x < 0) p = characterPos = {p.x + by, p.y};
    if (p.x >= bounds_.x) p = characterPos = {p.x - by, p.y};
    if (p.y < 0) p = characterPos = {p.x, p.y + by};
    if (p.y >= bounds_.y) p = characterPos = {p.x, p.y - by};
    return p;
}

Events Game::step() {
    ++steps_;
    return moveHeadTo(head_ + direction_);
}

Events Game::moveHeadTo(Cell p) {
    Events ev;
    if (!alive_) return ev;
    oldDir_ = direction_;
    const Cell g = bounds_;
    // The edge rule: each edge the cell lies on is a death of its own.
    switch (config_.edge) {
        case Edge::Wrap:
            p = wrap(p, characterPos_);
            break;
        case Edge::DeadlyBorder:
            // A corner is two edges at once.
            ev.edgeDeaths = (p.x <= 0) + (p.x >= g.x - 1) + (p.y <= 0) + (p.y >= g.y);
            break;
        case Edge::DeadlyOffBoard:
            ev.edgeDeaths = (p.x < 0) + (p.x >= g.x) + (p.y < 0) + (p.y >= g.y);
            break;
    }
    ev.target = p;
    if (ev.edgeDeaths > 0) over_ = true;
    ev.onBoard = p.x >= 0 && p.x < g.x && p.y >= 0 && p.y < g.y;
    if (!ev.onBoard) return ev;
    // What is placed in this step must not land where the head is about to be.
    entering_ = p;
    eatFruit(p, ev);
    if (p == rainbowIndex_ && rainbowActive_) {
        ev.rainbowEaten = true;
        ev.rainbowPoints = random_.range(20, 40);
        score_ += ev.rainbowPoints;
        excessLength_ += 2 * config_.fruitScore;
        ++rainbowsEaten_;
        rainbowActive_ = false;
        ++ranbowCount_;
        ev.rainbowSnakeColour = drawColour(random_);
    }
    entering_ = kNoCell;
    if (config_.walls) ev.wallDeaths = static_cast<int>(std::count(walls_.begin(), walls_.end(), p));
    if (ev.wallDeaths > 0) over_ = true;
    // The tail steps first, so the cell it has just left does not count.
    if (excessLength_ > 0) {
        --excessLength_;
        ev.grew = true;
    } else {
        excessLength_ = 0;
        const Cell tail = body_[tail_];
        covered_[cellIndex(tail)] = 0;
        openPush(tail);
        if (++tail_ >= 64 && 2 * tail_ >= body_.size()) {
            body_.erase(body_.begin(), body_.begin() + static_cast<std::ptrdiff_t>(tail_));
            tail_ = 0;
        }
    }
    if (covered_[cellIndex(p)]) {
        ev.bodyHit = true;
        alive_ = false;
        over_ = true;
        return ev;
    }
    head_ = p;
    body_.push_back(p);
    covered_[cellIndex(p)] = 1;
    openErase(p);
    // A fruit that found no free cell comes back as soon as one is free.
    for (int i = 0; i < 3; ++i)
        if (fruits_[static_cast<std::size_t>(i)] == kNoCell) {
            placeFruit(i);
            ev.fruitMoved[static_cast<std::size_t>(i)] = true;
        }
    // The snake has filled the board as far as fruit can be placed: that is a win.
    const bool noFruit = std::all_of(fruits_.begin(), fruits_.end(), [](Cell c) { return c == kNoCell; });
    if (!over_ && !rainbowActive_ && noFruit) {
        ev.boardCleared = true;
        over_ = true;
    }
    return ev;
}

std::optional<Cell> Game::drawOpen(std::span<const Cell> excluded) {
    // placementDraw's draws, made on the slots: the same positions, the same cells.
    const int n = open_;
    if (n <= 2) return std::nullopt;
    auto isExcluded = [&](Cell c) { return std::find(excluded.begin(), excluded.end(), c) != excluded.end(); };
    const Cell first = openAt(random_.range(2, n));
    if (!isExcluded(first)) return first;
    // The excluded cells' positions from 2 on, once each: the acceptable positions are the rest.
    excludedAt_.clear();
    for (const Cell c : excluded) {
        if (!onBoard(c)) continue;
        const int slot = slotOf_[cellIndex(c)];
        if (slot < 0) continue;
        const int at = openPosition(slot);
        if (at >= 2) excludedAt_.push_back(at);
    }
    std::sort(excludedAt_.begin(), excludedAt_.end());
    excludedAt_.erase(std::unique(excludedAt_.begin(), excludedAt_.end()), excludedAt_.end());
    const int acceptable = n - 2 - static_cast<int>(excludedAt_.size());
    if (acceptable <= 0) return std::nullopt;
    // The pick-th acceptable position: step past every excluded one at or before it.
    int at = 2 + random_.range(0, acceptable);
    for (const int e : excludedAt_) {
        if (e > at) break;
        ++at;
    }
    return openAt(at);
}

int Game::openPosition(int slot) const {
    const auto word = static_cast<std::size_t>(slot / 64);
    int before = 0;
    for (std::size_t i = 0; i < word; ++i) before += bitsSet(inUse_[i]);
    return before + bitsSet(inUse_[word] & ((std::uint64_t{1} << (slot % 64)) - 1));
}

Cell Game::openAt(int position) const {
    // The word holding the slot with `position` open cells before it, then the bit in it.
    std::size_t word = 0;
    int left = position;
    for (int n; (n = bitsSet(inUse_[word])) <= left; ++word) left -= n;
    std::uint64_t bits = inUse_[word];
    for (; left > 0; --left) bits &= bits - 1;
    return slots_[word * 64 + static_cast<std::size_t>(lowestBit(bits))];
}

void Game::openCompact() {
    std::erase(slots_, kNoCell);
    std::fill(inUse_.begin(), inUse_.end(), 0);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slotOf_[cellIndex(slots_[i])] = static_cast<int>(i);
        inUse_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
}

void Game::openPush(Cell c) {
    if (static_cast<int>(slots_.size()) == slotCap_) openCompact();
    const auto slot = slots_.size();
    slots_.push_back(c);
    slotOf_[cellIndex(c)] = static_cast<int>(slot);
    inUse_[slot / 64] |= std::uint64_t{1} << (slot % 64);
    ++open_;
}

void Game::openErase(Cell c) {
    int& slot = slotOf_[cellIndex(c)];
    if (slot < 0) return;
    const auto at = static_cast<std::size_t>(slot);
    slots_[at] = kNoCell;
    inUse_[at / 64] &= ~(std::uint64_t{1} << (at % 64));
    slot = -1;
    --open_;
}

std::vector<Cell> Game::openCells() const {
    std::vector<Cell> open;
    open.reserve(static_cast<std::size_t>(open_));
    for (const Cell c : slots_)
        if (c != kNoCell) open.push_back(c);
    return open;
}

bool Game::expireRainbow() { return std::exchange(rainbowActive_, false); }

bool Game::tailMovesToward(Cell heading) const {
    Cell next = head_ + heading, scratch = characterPos_;
    if (config_.edge == Edge::Wrap) next = wrap(next, scratch);
    const bool eats =
        std::find(fruits_.begin(), fruits_.end(), next) != fruits_.end() || (rainbowActive_ && next == rainbowIndex_);
    return excessLength_ == 0 && !eats;
}

std::uint32_t stateHash(const Game& g) {
    Fnv32 f;
    for (const auto c : g.snake()) f.add(c);
    for (const auto c : g.fruits()) f.add(c);
    f.add(g.rainbowCell());
    f.add((g.rainbowActive() ? 1u : 0u) | (g.alive() ? 2u : 0u) | (g.over() ? 4u : 0u));
    f.add(g.score());
    f.add(g.growthPending());
    f.add(g.eaten());
    return f.h;
}

}  // namespace game::rules
