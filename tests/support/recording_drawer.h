// A drawer that records what was drawn, to check where and whether something draws.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/drawer.h"

namespace testing_support {

// Each fill is reduced to a bounding box with its colour and each text to its string and anchor,
// kept in call order; nothing empties the lists, so they grow across frames.
struct RecordingDrawer : engine::Drawer {
    struct Shape {
        engine::Rect bounds;
        engine::Color color;
    };
    std::vector<Shape> shapes;
    std::vector<std::string> texts;
    std::vector<engine::Vec2f> textAt;  // where each text was drawn
    // Records nothing and leaves earlier shapes in place.
    void clear(engine::Color) override {}
    void fillRect(engine::Rect r, engine::Color c) override { shapes.push_back({r, c}); }
    void fillCircle(engine::Vec2f p, float r, engine::Color c) override {
        // The circle's bounding square: centre (10, 10) with radius 3 gives {7, 7, 6, 6}.
        shapes.push_back({{p.x - r, p.y - r, 2 * r, 2 * r}, c});
    }
    void fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color col) override {
        // Corners may come in any order: (4, 0), (0, 0), (2, 3) give {0, 0, 4, 3}.
        const float x0 = std::min({a.x, b.x, c.x}), y0 = std::min({a.y, b.y, c.y});
        shapes.push_back({{x0, y0, std::max({a.x, b.x, c.x}) - x0, std::max({a.y, b.y, c.y}) - y0}, col});
    }
    // Clips are ignored, so recorded bounds may reach outside them.
    void setClip(const engine::Rect*) override {}
    float textWidth(std::string_view text, float size, bool bold) override {
        return engine::estimateTextWidth(text, size, bold);
    }
    void drawText(std::string_view text, engine::Vec2f at, float, engine::Color, engine::Align, bool) override {
        // Copied, since the view may not outlive the call; textAt gets its entry at the same
        // index.
        texts.emplace_back(text);
        textAt.push_back(at);
    }
};

}  // namespace testing_support
