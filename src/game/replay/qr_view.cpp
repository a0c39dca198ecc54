#include "game/replay/qr_view.h"

#include <algorithm>
#include <cmath>

#include "game/game_state.h"

namespace game {

void QrView::draw(engine::Drawer& d) const {
    const auto& qr = gameState(engine()).replay.shared;
    const int n = qr.qrSize;
    if (n <= 0 || qr.qrModules.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) return;
    const engine::Rect r = engine().canvasRect(gameObject());
    // Whole pixels a module, so that no seam between modules confuses a camera.
    const float module = std::floor(std::min(r.w, r.h) / static_cast<float>(n + 8));
    if (module < 1) return;
    const float side = module * static_cast<float>(n + 8);
    const float x0 = std::round(r.x + (r.w - side) / 2), y0 = std::round(r.y + (r.h - side) / 2);
    d.fillRect({x0, y0, side, side}, {1, 1, 1, 1});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (qr.qrModules[static_cast<std::size_t>(y * n + x)] == '1')
                d.fillRect(
                    {x0 + static_cast<float>(x + 4) * module, y0 + static_cast<float>(y + 4) * module, module, module},
                    {0, 0, 0, 1});
}

#if SNAKE_TRACE
void QrView::trace(nlohmann::json& frame) const {
    const auto& shared = gameState(engine()).replay.shared;
    frame["qr"] = {{"size", shared.qrSize}, {"modules", shared.qrModules}};
}
#endif

void registerQrView() {
    engine::BehaviourRegistry::instance().add("QrView", [] { return std::make_unique<QrView>(); });
}

}  // namespace game
