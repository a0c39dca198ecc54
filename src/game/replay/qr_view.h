// Draws the QR code of the last shared link, black modules on white with the standard quiet
// zone of four modules, as large as its object's rectangle allows.
#pragma once

#include "engine/engine.h"

namespace game {

class QrView : public engine::Behaviour {
public:
    static constexpr const char* kTooLong = "TOO LONG FOR A QR CODE";
    bool draws() const override { return true; }
    void draw(engine::Drawer& d) const override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif
};

void registerQrView(engine::BehaviourRegistry& registry);

}  // namespace game
