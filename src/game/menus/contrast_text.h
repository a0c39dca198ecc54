// A label or icon that keeps itself readable on whatever its button wears: the dark ink on a light
// face (the yellow highlight of a choice), its own colour on a dark one.
#pragma once

#include "engine/engine.h"

namespace game {

class ContrastText : public engine::Behaviour {
public:
    void start() override;
    void update() override;

private:
    engine::Color own_;
    engine::Color ownPicture_;
};

// The relative luminance of a colour (sRGB), for contrast ratios.
float luminance(engine::Color c);
float contrastRatio(engine::Color a, engine::Color b);
// Whichever of `own` and the dark ink reads better on `face` (the ink keeps own's alpha).
engine::Color readableOn(engine::Color face, engine::Color own);

void registerContrastText(engine::BehaviourRegistry& registry);

}  // namespace game
