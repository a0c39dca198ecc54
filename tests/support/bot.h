// A player for tests and benchmarks: it watches the board and steers with the arrow keys only,
// towards the nearest fruit, never into a cell it can see is deadly, and into the side of the
// board with the most room. Past `eatUntil` points it steers around the fruit instead, so a
// game can last as long as a benchmark wants; after `giveUpAfter` steps it seeks its death.
#pragma once

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/engine.h"
#include "game/gameplay/map_controller.h"

namespace testing_support {

class Bot {
public:
    explicit Bot(int eatUntil = INT_MAX, long giveUpAfter = 3000) : eatUntil_(eatUntil), giveUpAfter_(giveUpAfter) {}

    // The keys of this frame: an arrow at most every other frame, since a press is taken on the
    // first frame after it that has none.
    engine::FrameInput next(const game::MapController& m) {
        engine::FrameInput in;
        if (m.board().gridBounds.x <= 0) return in;  // the map has not started yet
        if (m.stepsTaken() != lastStep_) {
            lastStep_ = m.stepsTaken();
            want_ = choose(m);
        }
        if (pressedLast_ || want_ == m.currentDirection()) {
            pressedLast_ = false;
            return in;
        }
        in.press(keyOf(want_));
        pressedLast_ = true;
        return in;
    }

private:
    using V = engine::Vec2i;

    static engine::Key keyOf(V d) {
        if (d.y > 0) return engine::Key::Up;
        if (d.y < 0) return engine::Key::Down;
        return d.x < 0 ? engine::Key::Left : engine::Key::Right;
    }

    // Where a step from c lands, or {-1, -1} when it kills.
    V land(const game::MapController& m, V c, V d) const {
        const V g = m.board().gridBounds;
        V n = c + d;
        switch (m.variant().edge) {
            case game::EdgeRule::Wrap:
                n = {(n.x + g.x) % g.x, (n.y + g.y) % g.y};
                break;
            case game::EdgeRule::DeadlyBorder:
                if (n.x <= 0 || n.x >= g.x - 1 || n.y <= 0 || n.y >= g.y) return {-1, -1};
                break;
            case game::EdgeRule::DeadlyOffBoard:
                if (!m.board().onBoard(n)) return {-1, -1};
                break;
        }
        if (m.variant().walls)
            for (const auto w : m.wallCells())
                if (w == n) return {-1, -1};
        return blocked_[index(m, n)] ? V{-1, -1} : n;
    }

    static std::size_t index(const game::MapController& m, V c) {
        return static_cast<std::size_t>(c.x + c.y * m.board().gridBounds.x);
    }

    // Free cells reachable from `from`, up to `enough`.
    int room(const game::MapController& m, V from, int enough) {
        std::vector<char> seen(blocked_.size(), 0);
        std::vector<V> todo{from};
        seen[index(m, from)] = 1;
        int n = 0;
        while (!todo.empty() && n < enough) {
            const V c = todo.back();
            todo.pop_back();
            ++n;
            for (const V d : {game::kUp, game::kDown, game::kLeft, game::kRight}) {
                const V nb = land(m, c, d);
                if (nb.x < 0 || seen[index(m, nb)]) continue;
                seen[index(m, nb)] = 1;
                todo.push_back(nb);
            }
        }
        return n;
    }

    int distance(const game::MapController& m, V a, V b) const {
        const V g = m.board().gridBounds;
        int dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
        if (m.variant().edge == game::EdgeRule::Wrap) {
            dx = std::min(dx, g.x - dx);
            dy = std::min(dy, g.y - dy);
        }
        return dx + dy;
    }

    // A fruit on a cell that kills is no fruit to go for.
    bool deadly(const game::MapController& m, V c) const {
        const V g = m.board().gridBounds;
        if (m.variant().edge == game::EdgeRule::DeadlyBorder && (c.x <= 0 || c.x >= g.x - 1 || c.y <= 0)) return true;
        if (m.variant().walls)
            for (const auto w : m.wallCells())
                if (w == c) return true;
        return !m.board().onBoard(c);
    }

    V choose(const game::MapController& m) {
        const V g = m.board().gridBounds;
        blocked_.assign(static_cast<std::size_t>(g.x * g.y), 0);
        const auto& body = m.snakeCells();
        // The tail moves on unless the snake is growing.
        for (std::size_t i = m.growthPending() > 0 ? 0 : 1; i < body.size(); ++i) blocked_[index(m, body[i])] = 1;
        const bool eating = m.score() < eatUntil_;
        if (!eating)
            for (const auto f : m.fruitCells())
                if (m.board().onBoard(f)) blocked_[index(m, f)] = 1;
        const V d = m.currentDirection();
        const V options[] = {d, V{-d.y, d.x}, V{d.y, -d.x}};
        if (m.stepsTaken() >= giveUpAfter_) {
            for (const V o : options)
                if (land(m, m.head(), o).x < 0) return o;
            // Straight into the edge, or on a board that wraps round and round into its own tail.
            return m.variant().edge == game::EdgeRule::Wrap ? options[1] : d;
        }
        const int need = static_cast<int>(body.size()) + 2;
        V best = d;
        long bestScore = LONG_MIN;
        for (const V o : options) {
            const V n = land(m, m.head(), o);
            if (n.x < 0) continue;
            const int space = room(m, n, need);
            int near = 0;
            if (eating) {
                near = INT_MAX;
                for (const auto f : m.fruitCells())
                    if (!deadly(m, f)) near = std::min(near, distance(m, n, f));
                if (m.rainbowActive() && !deadly(m, m.rainbowCell())) near = std::min(near, distance(m, n, m.rainbowCell()));
            }
            // Room first (a trap is death), then the fruit, then straight on.
            const long score = (space >= need ? 1000000L : space * 1000L) - near * 4L + (o == d ? 1 : 0);
            if (score > bestScore) {
                bestScore = score;
                best = o;
            }
        }
        return best;
    }

    int eatUntil_;
    long giveUpAfter_;
    long lastStep_ = -1;
    V want_{0, 1};
    bool pressedLast_ = false;
    std::vector<char> blocked_;
};

}  // namespace testing_support
