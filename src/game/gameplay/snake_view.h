// The snake as the player sees it: one band gliding between the rules' steps, a head that
// faces its way, a pop where a fruit is eaten and the moment of death. It reads the pose its
// rules expose every frame and changes nothing of them.
#pragma once

#include <deque>
#include <vector>

#include "engine/engine.h"
#include "game/gameplay/snake_body.h"

namespace game {

class SnakeView : public engine::Behaviour {
public:
    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
    bool draws() const override { return true; }
    void draw(engine::Drawer& d) const override;

    // Where the head is drawn, in cells (x right, y up).
    Vec2f drawnHead() const;
    // The band's pieces in cells: a wrap over an edge splits it in two.
    std::vector<std::vector<Vec2f>> bandPieces() const;

    // How long the effects last, in real seconds.
    static constexpr double kPopSeconds = 0.3;
    static constexpr double kRainbowPopSeconds = 0.55;
    static constexpr double kPointsSeconds = 0.8;  // the "+9" rising from an eaten fruit's cell
    static constexpr double kShakeSeconds = 0.35;
    static constexpr double kFlashSeconds = 0.7;
    static constexpr int kVibrateMilliseconds = 120;
    // The most a head that fell behind its glide may move in one frame, in straight frames'
    // glides: enough to catch up within a tick, little enough never to look like a jump.
    static constexpr float kCatchUp = 1.45f;

    // A corner of the drawn way. Each cell's stretch of the way is one straight line from
    // where the head came in (or stood when the cell's exit changed) to the cell's exit edge.
    struct WayPoint {
        Vec2f at;
        Vec2i cell;         // the cell whose stretch ends here
        bool jump = false;  // the way wraps over the board's edge just before this point
    };

private:
    struct Head {
        Vec2f at;
        Vec2i facing;
    };
    // Brings the drawn way up to date with the rules, once a frame, whoever asks first.
    void sync() const;
    void resetWay(const SnakePose& p) const;
    std::vector<WayPoint> routeAhead(const SnakePose& p, std::size_t from, Vec2i lastExit, bool toCentre) const;
    void advance(const std::vector<WayPoint>& route, float distance) const;
    void pruneTrail(const SnakePose& p) const;
    Vec2f tailPoint(const SnakePose& p, std::size_t& end) const;
    std::vector<Head> heads(const SnakePose& p) const;
    engine::Vec2f toCanvas(const SnakePose& p, Vec2f cell) const;
    engine::Rect boardRect(const SnakePose& p) const;
    void drawEffects(engine::Drawer& d, const SnakePose& p) const;

    engine::GameObject* snake = nullptr;
    const SnakePoseSource* source_ = nullptr;
    bool shake = false;  // shake the board at the moment of death
    bool sawDeath_ = false;
    double deathAt_ = 0;
    // What each fruit eaten lately was worth, where, and when: its pop and its points.
    struct Pop {
        Vec2i cell;
        double at;
        int points;
        bool rainbow;
    };
    void notePops(const SnakePose& p) const;
    void drawPop(engine::Drawer& d, const SnakePose& p, const Pop& pop, float cellPx) const;
    mutable std::vector<Pop> pops_;
    mutable int lastEaten_ = 0, lastScore_ = 0, lastRainbows_ = 0;

    // The drawn way: what the head has passed (oldest first, from the tail's cell on), where
    // the head is and the cell it is in. Everything moves with game time, so it all stands
    // still while the game does; only the head's last move into its place of death runs on
    // real time, since game time stops at a death.
    mutable std::deque<WayPoint> trail_;
    mutable Vec2f head_;
    mutable Vec2i headCell_{-1, -1};
    mutable bool placed_ = false;
    // The head's move in the last frame it moved, in cells.
    mutable Vec2f lastMove_{};
    void noteHeadCellProgress(const std::vector<WayPoint>& route) const;
    // Where the head's cell is in the rules' cells, and how far cell j has settled onto its
    // own lines behind the head (0: as drawn, 1: square).
    std::size_t headIndex(const SnakePose& p) const;
    float settledness(const SnakePose& p, std::size_t headAt, std::size_t j) const;
    void settleTail(const SnakePose& p) const;
    Vec2i tailEntry(const SnakePose& p) const;
    // The tail on the drawn way while in play, and how far along its cell's stretch.
    mutable Vec2f frozenTail_;
    mutable float tailFraction_ = 0;
    // The tail as the band last drew it; at a death it stays there.
    mutable Vec2f bandTail_;
    // How far along its cell's stretch the head is, 0 to 1.
    mutable float headCellProgress_ = 0;
    mutable std::size_t frozenTailEnd_ = 0;
    mutable long long syncedFrame_ = -1;
    mutable double syncedRealTime_ = 0;
    mutable float syncedProgress_ = 0;
    mutable Vec2i syncedRulesHead_{-1, -1};
};

void registerSnakeView(engine::BehaviourRegistry& registry);

}  // namespace game
