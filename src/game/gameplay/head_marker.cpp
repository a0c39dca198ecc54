#include "game/gameplay/head_marker.h"

#include <cmath>
#include <numbers>

#include "engine/drawer.h"
#include "engine/fields.h"
#include "game/settings/switches.h"

namespace game {

namespace {

constexpr int kRingPieces = 40;
constexpr float kPulsesPerSecond = 1.25f;

void ring(engine::Drawer& d, engine::Vec2f c, float radius, float width, engine::Color colour) {
    const float step = 2 * std::numbers::pi_v<float> / kRingPieces;
    for (int i = 0; i < kRingPieces; ++i) {
        const float a = static_cast<float>(i) * step, b = a + step;
        engine::fillThickLine(d, {c.x + radius * std::cos(a), c.y + radius * std::sin(a)},
                              {c.x + radius * std::cos(b), c.y + radius * std::sin(b)}, width, colour);
    }
}

}  // namespace

void HeadMarker::describe(engine::Fields& f) {
    f.field("snake", snake);
    f.optional("view", view);
}

void HeadMarker::start() {
    map_ = snake ? snake->getBehaviour<MapController>() : nullptr;
    view_ = view ? view->getBehaviour<SnakeView>() : nullptr;
}

bool HeadMarker::marking() const {
    if (!map_) return false;
    const FlowState s = map_->flow().state();
    return s == FlowState::CountingDown || s == FlowState::WaitingForFirstMove;
}

void HeadMarker::draw(engine::Drawer& d) const {
    if (!marking()) return;
    const SnakePose p = map_->pose();
    if (p.cells->empty() || p.board->gridBounds.x <= 0) return;
    // Around the head where it is drawn, part way through its cell; else the cell's centre.
    const Vec2i h = map_->head();
    const Vec2f head = view_ ? view_->drawnHead() : Vec2f{static_cast<float>(h.x), static_cast<float>(h.y)};
    const auto& camera = engine().scene().camera;
    const engine::Vec2f c = cellToCanvas(camera, *p.board, head);
    const float cell = cellToCanvas(camera, *p.board, {head.x + 1, head.y}).x - c.x;
    // A slow pulse draws the eye; a player or a system that asked for less motion gets a still ring.
    float swell = 0;
    if (!switchOn(engine(), Switch::ReduceMotion)) {
        const double t = engine().clock.realTime * kPulsesPerSecond;
        swell = 0.5f + 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * t));
    }
    const float radius = cell * (0.85f + 0.25f * swell);
    // A dark rim under the light ring keeps it plain on a light snake and on a dark board.
    ring(d, c, radius, cell * 0.22f, {0, 0, 0, 0.45f});
    ring(d, c, radius, cell * 0.12f, {1, 1, 1, 0.95f});
    // Where the next step goes: a chevron just outside the ring.
    const engine::Vec2f way{static_cast<float>(p.heading.x), -static_cast<float>(p.heading.y)};
    const engine::Vec2f side{-way.y, way.x};
    const float from = radius + cell * 0.15f, to = from + cell * 0.6f, half = cell * 0.4f;
    d.fillTriangle({c.x + way.x * to, c.y + way.y * to},
                   {c.x + way.x * from + side.x * half, c.y + way.y * from + side.y * half},
                   {c.x + way.x * from - side.x * half, c.y + way.y * from - side.y * half}, {1, 1, 1, 0.95f});
}

void registerHeadMarker(engine::BehaviourRegistry& registry) {
    registry.add("HeadMarker", [] { return std::make_unique<HeadMarker>(); });
}

}  // namespace game
