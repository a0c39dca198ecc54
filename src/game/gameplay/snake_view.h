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
    // How far the drawn head and the band's head-cell point stand off the straight glide.
    struct Bend {
        Vec2f head, neck;
        Vec2i heading;
    };
    std::vector<Head> heads(const SnakePose& p) const;
    Bend bendFor(const SnakePose& p) const;
    Vec2f planOffset(float t) const;
    engine::Vec2f toCanvas(const SnakePose& p, Vec2f cell) const;
    engine::Rect boardRect(const SnakePose& p) const;
    void drawEffects(engine::Drawer& d, const SnakePose& p) const;

    engine::GameObject* snake = nullptr;
    const SnakePoseSource* source_ = nullptr;
    bool shake = false;  // shake the board at the moment of death
    bool sawDeath_ = false;
    double deathAt_ = 0;
    int lastEaten_ = 0;
    // A turn inside a tick bends the glide: from where the head was drawn a frame ago, a
    // straight run at even speed to a point inside the cell it will enter, as near its centre
    // as a quarter cell of extra speed a frame allows; the part of that point off the centre
    // then fades out over the next tick, and the band's point on the head cell fades with it.
    // Everything is a function of the tick's progress, so it freezes when game time stops.
    Vec2i planCell_{-1, -1};
    Vec2i planHeading_;
    float planFrom_ = 0;  // the progress where the offset is planFrom_'s offset
    Vec2f offsetFrom_, offsetTo_;
    Vec2f neck_;  // the band's head-cell offset at the tick's start, gone at its end
    double lastGameTime_ = 0;
    Vec2i popCell_;
    double popAt_ = -1;
};

void registerSnakeView();

}  // namespace game
