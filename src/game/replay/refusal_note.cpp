#include "game/replay/refusal_note.h"

#include <algorithm>
#include <cctype>

#include "engine/drawer.h"

namespace game::replay {

namespace {

constexpr engine::Color kPanel{0.13f, 0.15f, 0.2f, 1};
constexpr engine::Color kTitle{1, 0.6f, 0.54f, 1};
constexpr engine::Color kText{0.95f, 0.96f, 0.98f, 1};
constexpr float kWidth = 680, kTextWidth = 640;

void addLabel(engine::GameObject& to, const char* name, float y, const std::string& text, float size, bool bold,
              engine::Color colour) {
    auto line = std::make_unique<engine::GameObject>();
    line->name = name;
    line->localPosition = {0, y, 0};
    engine::Visual& v = line->visual.emplace();
    v.size = {640, size * 1.4f};
    v.text = text;
    v.textSize = size;
    v.textColor = colour;
    v.bold = bold;
    to.addChild(std::move(line));
}

}  // namespace

void showRefusal(engine::Engine& e, const std::string& why) {
    auto* canvas = e.findWithTag("Canvas");
    if (!canvas) return;
    // Made whole here and copied in as one object, so the screen's layout and its screen reader
    // take it as they take the scene's own.
    engine::GameObject note;
    note.name = "replayRefusal";
    engine::Visual& v = note.visual.emplace();
    v.shape = engine::Shape::RoundRect;
    v.size = {kWidth, 124};
    v.color = kPanel;
    v.radius = 24;
    note.announcing.emplace();
    addLabel(note, "replayRefusalTitle", -25, "THIS REPLAY CANNOT BE PLAYED", 28, true, kTitle);
    // The reason is one line, as a sentence, made smaller rather than cut where it runs long.
    std::string line = why;
    if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    const float size = std::clamp(22 * kTextWidth / engine::estimateTextWidth(line, 22, false), 14.0f, 22.0f);
    addLabel(note, "replayRefusalReason", 24, line, size, false, kText);
    // Over the top of the menu's little board, which takes no taps: in sight on every screen
    // shape, portrait or landscape, and over none of the menu's buttons.
    engine::Vec3f at{static_cast<float>(e.screenSize().x) / 2, 300, 50};
    if (const auto* board = e.findByName("boardSurface")) {
        const engine::Rect r = e.canvasRect(*board);
        at = {r.x + r.w / 2, r.y + 72, 50};
    }
    e.instantiate(note, at, canvas);
}

}  // namespace game::replay
