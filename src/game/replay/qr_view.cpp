#include "game/replay/qr_view.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "game/game_state.h"

namespace game {

void QrView::draw(engine::Drawer& d) const {
    const auto& qr = gameState(engine()).replay.shared;
    const engine::Rect r = engine().canvasRect(gameObject());
    if (qr.qrTooLong) {
        // Said where the code would be, so the player does not wait for one.
        d.drawText(kTooLong, {r.x + r.w / 2, r.y + r.h / 2}, 26, {1, 1, 1, 1}, engine::Align::Center, true);
        return;
    }
    const int n = qr.qrSize;
    if (n <= 0 || qr.qrModules.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) return;
    // Whole pixels a module, so that no seam between modules confuses a camera.
    const float module = std::floor(std::min(r.w, r.h) / static_cast<float>(n + 8));
    if (module < 1) return;
    const float side = module * static_cast<float>(n + 8);
    const float x0 = std::round(r.x + (r.w - side) / 2), y0 = std::round(r.y + (r.h - side) / 2);
    d.fillRect({x0, y0, side, side}, {1, 1, 1, 1});
    // A row's dark run is one rectangle, one screen pixel wider and taller than its modules: a
    // module's edge seldom falls on a screen pixel, and two soft edges side by side would leave a
    // light seam between dark neighbours that a camera reads as white.
    const float over = d.pixelSize();
    for (int y = 0; y < n; ++y) {
        const auto row =
            std::string_view(qr.qrModules)
                .substr(static_cast<std::size_t>(y) * static_cast<std::size_t>(n), static_cast<std::size_t>(n));
        for (std::size_t x = row.find('1'); x != std::string_view::npos;) {
            const std::size_t end = std::min(row.find('0', x), row.size());
            d.fillRect({x0 + static_cast<float>(x + 4) * module, y0 + static_cast<float>(y + 4) * module,
                        static_cast<float>(end - x) * module + over, module + over},
                       {0, 0, 0, 1});
            x = row.find('1', end);
        }
    }
}

#if SNAKE_TRACE
void QrView::trace(nlohmann::json& frame) const {
    const auto& shared = gameState(engine()).replay.shared;
    frame["qr"] = {
        {"size", shared.qrSize}, {"modules", shared.qrModules}, {"note", shared.note}, {"tooLong", shared.qrTooLong}};
}
#endif

void registerQrView(engine::BehaviourRegistry& registry) {
    registry.add("QrView", [] { return std::make_unique<QrView>(); });
}

}  // namespace game
