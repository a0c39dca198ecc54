// The snake as the player sees it: one band gliding between the rules' steps, a head that
// faces its way, a pop where a fruit is eaten and the moment of death. It reads the pose its
// rules expose every frame and changes nothing of them.
#pragma once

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

    // Where the head is drawn, in cells (x right, y up); what the glide tests read.
    Vec2f drawnHead() const;
    // The band's pieces in cells: a wrap over an edge splits it in two.
    std::vector<std::vector<Vec2f>> bandPieces() const;

    // How long the effects last, in real seconds.
    static constexpr double kPopSeconds = 0.3;
    static constexpr double kShakeSeconds = 0.35;
    static constexpr double kFlashSeconds = 0.7;
    static constexpr int kVibrateMilliseconds = 120;

private:
    struct Head {
        Vec2f at;
        Vec2i facing;
    };
    std::vector<Head> heads(const SnakePose& p) const;
    Vec2f glidePoint(Vec2i head, Vec2i direction, float progress) const;
    Vec2f bendOffset() const;
    engine::Vec2f toCanvas(const SnakePose& p, Vec2f cell) const;
    engine::Rect boardRect(const SnakePose& p) const;
    void drawEffects(engine::Drawer& d, const SnakePose& p) const;

    engine::GameObject* snake = nullptr;
    const SnakePoseSource* source_ = nullptr;
    bool shake = false;  // shake the board at the moment of death
    engine::Vec2f cameraCentre_;
    bool sawDeath_ = false;
    double deathAt_ = 0;
    int lastEaten_ = 0;
    // A turn inside a tick bends the glide from where the head was, instead of jumping: the
    // offset between the old path and the new one fades out over the bend's game seconds.
    Vec2i tickDirection_;
    bool tickSeen_ = false;
    Vec2f bendOffset_;
    double bendStart_ = 0;
    double bendSeconds_ = 0;
    Vec2i popCell_;
    double popAt_ = -1;
};

void registerSnakeView();

}  // namespace game
