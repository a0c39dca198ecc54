// A ring around the snake's head and a chevron where it goes next, while the snake stands
// before play goes on: over the countdown after a resume and while a map waits for its first
// move. The player finds the head at a glance instead of searching the board for it. Drawing
// only: it reads the flow's state and the snake's pose and changes neither.
#pragma once

#include "engine/engine.h"
#include "game/gameplay/map_controller.h"
#include "game/gameplay/snake_view.h"

namespace game {

class HeadMarker : public engine::Behaviour {
public:
    void describe(engine::Fields& f) override;
    void start() override;
    bool draws() const override { return true; }
    void draw(engine::Drawer& d) const override;

    // Whether the mark shows in this frame.
    bool marking() const;

private:
    engine::GameObject* snake = nullptr;
    engine::GameObject* view = nullptr;  // the snake's view, which knows where the head is drawn
    const MapController* map_ = nullptr;
    const SnakeView* view_ = nullptr;
};

void registerHeadMarker(engine::BehaviourRegistry& registry);

}  // namespace game
