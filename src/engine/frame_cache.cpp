#include "frame_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine.h"

namespace engine {

namespace {

// FNV-1a: fast, and well spread for the short runs of floats a frame is made of.
struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    void command(const DrawList::Command& c) {
        bytes(&c.kind, sizeof c.kind);
        bytes(c.v, sizeof c.v);
        bytes(&c.color, sizeof c.color);
        bytes(&c.align, sizeof c.align);
        bytes(&c.bold, sizeof c.bold);
        bytes(c.text.data(), c.text.size());
    }
};

Rect unite(Rect a, Rect b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

Rect intersect(Rect a, Rect b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    return {x0, y0, std::max(0.0f, std::min(a.x + a.w, b.x + b.w) - x0),
            std::max(0.0f, std::min(a.y + a.h, b.y + b.h) - y0)};
}

bool overlaps(Rect a, Rect b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }

// Passes drawing on, cut to one area of the canvas: a clip is narrowed to it, and a clear,
// which would ignore any clip, fills the area instead.
class AreaDrawer : public Drawer {
public:
    AreaDrawer(Drawer& d, Rect area, Rect canvas) : d_(d), area_(area), canvas_(canvas) { d_.setClip(&area_); }
    ~AreaDrawer() override { d_.setClip(nullptr); }
    AreaDrawer(const AreaDrawer&) = delete;
    AreaDrawer& operator=(const AreaDrawer&) = delete;

    void clear(Color color) override {
        if (!empty_) d_.fillRect(canvas_, color);
    }
    void fillRect(Rect rect, Color color) override {
        if (!empty_) d_.fillRect(rect, color);
    }
    void fillRoundRect(Rect rect, float radius, Color color) override {
        if (!empty_) d_.fillRoundRect(rect, radius, color);
    }
    void fillCircle(Vec2f centre, float radius, Color color) override {
        if (!empty_) d_.fillCircle(centre, radius, color);
    }
    void fillTriangle(Vec2f a, Vec2f b, Vec2f c, Color color) override {
        if (!empty_) d_.fillTriangle(a, b, c, color);
    }
    void drawText(std::string_view text, Vec2f at, float size, Color color, Align align, bool bold) override {
        if (!empty_) d_.drawText(text, at, size, color, align, bold);
    }
    void setClip(const Rect* rect) override {
        const Rect r = rect ? intersect(*rect, area_) : area_;
        // An empty clip is not a clip to every drawer; nothing is drawn until the next one.
        empty_ = r.w <= 0 || r.h <= 0;
        if (!empty_) d_.setClip(&r);
    }
    float textWidth(std::string_view text, float size, bool bold) override { return d_.textWidth(text, size, bold); }

private:
    Drawer& d_;
    Rect area_;
    Rect canvas_;
    bool empty_ = false;
};

}  // namespace

void DrawList::reset() {
    commands_.clear();
    runs_.clear();
    owner_ = nullptr;
}

DrawList::Command& DrawList::add(Command::Kind kind) {
    if (runs_.empty() || runs_.back().owner != owner_) runs_.push_back({owner_, commands_.size(), commands_.size(), 0});
    commands_.push_back({});
    Command& c = commands_.back();
    c.kind = kind;
    runs_.back().end = commands_.size();
    return c;
}

void DrawList::clear(Color color) { add(Command::Kind::Clear).color = color; }

void DrawList::fillRect(Rect rect, Color color) {
    auto& c = add(Command::Kind::Rect);
    c.v[0] = rect.x, c.v[1] = rect.y, c.v[2] = rect.w, c.v[3] = rect.h;
    c.color = color;
}

void DrawList::fillRoundRect(Rect rect, float radius, Color color) {
    auto& c = add(Command::Kind::RoundRect);
    c.v[0] = rect.x, c.v[1] = rect.y, c.v[2] = rect.w, c.v[3] = rect.h, c.v[4] = radius;
    c.color = color;
}

void DrawList::fillCircle(Vec2f centre, float radius, Color color) {
    auto& c = add(Command::Kind::Circle);
    c.v[0] = centre.x, c.v[1] = centre.y, c.v[2] = radius;
    c.color = color;
}

void DrawList::fillTriangle(Vec2f a, Vec2f b, Vec2f p, Color color) {
    auto& c = add(Command::Kind::Triangle);
    c.v[0] = a.x, c.v[1] = a.y, c.v[2] = b.x, c.v[3] = b.y, c.v[4] = p.x, c.v[5] = p.y;
    c.color = color;
}

void DrawList::drawText(std::string_view text, Vec2f at, float size, Color color, Align align, bool bold) {
    auto& c = add(Command::Kind::Text);
    c.v[0] = at.x, c.v[1] = at.y, c.v[2] = size;
    c.color = color;
    c.align = align;
    c.bold = bold;
    c.text = text;
}

void DrawList::setClip(const Rect* rect) {
    auto& c = add(Command::Kind::Clip);
    if (!rect) return;
    c.v[0] = rect->x, c.v[1] = rect->y, c.v[2] = rect->w, c.v[3] = rect->h, c.v[4] = 1;
}

float DrawList::textWidth(std::string_view text, float size, bool bold) {
    return measure_ ? measure_->textWidth(text, size, bold) : estimateTextWidth(text, size, bold);
}

void DrawList::beginOwner(const void* owner) { owner_ = owner; }

void DrawList::replay(Drawer& d, std::size_t begin, std::size_t end) const {
    for (std::size_t i = begin; i < end && i < commands_.size(); ++i) {
        const Command& c = commands_[i];
        const float* v = c.v;
        switch (c.kind) {
            case Command::Kind::Clear:
                d.clear(c.color);
                break;
            case Command::Kind::Rect:
                d.fillRect({v[0], v[1], v[2], v[3]}, c.color);
                break;
            case Command::Kind::RoundRect:
                d.fillRoundRect({v[0], v[1], v[2], v[3]}, v[4], c.color);
                break;
            case Command::Kind::Circle:
                d.fillCircle({v[0], v[1]}, v[2], c.color);
                break;
            case Command::Kind::Triangle:
                d.fillTriangle({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, c.color);
                break;
            case Command::Kind::Text:
                d.drawText(c.text, {v[0], v[1]}, v[2], c.color, c.align, c.bold);
                break;
            case Command::Kind::Clip: {
                const Rect r{v[0], v[1], v[2], v[3]};
                d.setClip(v[4] != 0 ? &r : nullptr);
                break;
            }
        }
    }
}

std::uint64_t DrawList::hash(std::size_t begin, std::size_t end) const {
    Digest dg;
    for (std::size_t i = begin; i < end && i < commands_.size(); ++i) dg.command(commands_[i]);
    return dg.h;
}

Rect DrawList::bounds(std::size_t i, float pad, Rect canvas) {
    const Command& c = commands_[i];
    const float* v = c.v;
    Rect r;
    switch (c.kind) {
        case Command::Kind::Clear:
            return canvas;
        case Command::Kind::Clip:
            return {};
        case Command::Kind::Rect:
        case Command::Kind::RoundRect:
            r = {v[0], v[1], v[2], v[3]};
            break;
        case Command::Kind::Circle:
            r = {v[0] - v[2], v[1] - v[2], 2 * v[2], 2 * v[2]};
            break;
        case Command::Kind::Triangle: {
            const float x0 = std::min({v[0], v[2], v[4]}), y0 = std::min({v[1], v[3], v[5]});
            r = {x0, y0, std::max({v[0], v[2], v[4]}) - x0, std::max({v[1], v[3], v[5]}) - y0};
            break;
        }
        case Command::Kind::Text: {
            // A line's height stays within its size; its width is what the drawer measures,
            // with room for a synthetic bold and the snapping to whole pixels.
            const float w = textWidth(c.text, v[2], c.bold) + v[2] * 0.2f;
            float x = v[0] - v[2] * 0.1f;
            if (c.align == Align::Center) x -= w / 2;
            if (c.align == Align::Right) x -= w;
            r = {x, v[1] - v[2], w, 2 * v[2]};
            break;
        }
    }
    return {r.x - pad, r.y - pad, r.w + 2 * pad, r.h + 2 * pad};
}

void FrameCache::drawKept(Drawer& d, Rect canvas) {
    const auto& runs = list_.runs();
    const std::size_t count = list_.commands().size();
    // Soft rims reach a pixel or so past a shape's edge, and clips round outward to pixels.
    const float pad = 3 * d.pixelSize() + 1;
    std::vector<Rect> bounds(count);
    std::vector<Drawn> now;
    now.reserve(runs.size());
    for (const auto& run : runs) {
        Rect b;
        for (std::size_t i = run.begin; i < run.end; ++i) b = unite(b, bounds[i] = list_.bounds(i, pad, canvas));
        now.push_back({run.owner, run.hash, b});
    }
    // Where the same objects drew in the same order, only the runs whose drawing changed
    // need drawing again, with whatever lies under and over them there.
    bool whole = keptKey_ == 0 || !d.keepsLayer(keptKey_) || now.size() != drawn_.size();
    Rect area;
    for (std::size_t i = 0; !whole && i < now.size(); ++i) {
        if (now[i].owner != drawn_[i].owner) whole = true;
        if (now[i].hash != drawn_[i].hash) area = unite(area, unite(now[i].bounds, drawn_[i].bounds));
    }
    const std::uint64_t key = list_.hash(0, count) | 1;
    d.beginLayer();
    if (whole) {
        list_.replay(d, 0, count);
    } else if (area.w > 0 && area.h > 0) {
        AreaDrawer cut(d, intersect(area, canvas), canvas);
        for (std::size_t i = 0; i < count; ++i)
            if (list_.commands()[i].kind == DrawList::Command::Kind::Clip || overlaps(bounds[i], area))
                list_.replay(cut, i, i + 1);
    }
    d.endLayer(key);
    keptKey_ = key;
    drawn_ = std::move(now);
}

bool FrameCache::draw(const Engine& engine, Drawer& d) {
    list_.reset();
    list_.measureWith(&d);
    engine.draw(list_);
    ++frame_;
    for (auto& run : list_.runs()) {
        run.hash = list_.hash(run.begin, run.end);
        Seen& s = seen_[run.owner];
        if (s.seenAt == 0 || s.hash != run.hash) {
            s.hash = run.hash;
            s.changedAt = frame_;
        }
        s.seenAt = frame_;
    }
    // Objects that went are forgotten now and then, so the table does not grow with them.
    if (frame_ % 256 == 0) std::erase_if(seen_, [&](const auto& e) { return e.second.seenAt != frame_; });

    const std::size_t count = list_.commands().size();
    const std::uint64_t whole = list_.hash(0, count) | 1;  // 0 stands for "nothing drawn yet"
    if (whole == lastFrame_) return false;
    lastFrame_ = whole;

    if (d.canKeepLayer()) {
        const Vec2i size = engine.screenSize();
        drawKept(d, {0, 0, static_cast<float>(size.x), static_cast<float>(size.y)});
        return true;
    }

    // The layer is the leading runs that held still; it starts with the canvas' clear, so it
    // is opaque and can be copied without blending.
    std::size_t split = 0;
    for (const auto& run : list_.runs()) {
        if (frame_ - seen_[run.owner].changedAt < kSettleFrames) break;
        split = run.end;
    }
    if (split > 0 && list_.commands()[0].kind == DrawList::Command::Kind::Clear) {
        const std::uint64_t key = list_.hash(0, split);
        if (!d.showLayer(key)) {
            d.beginLayer();
            list_.replay(d, 0, split);
            d.endLayer(key);
        }
        list_.replay(d, split, count);
    } else {
        list_.replay(d, 0, count);
    }
    return true;
}

}  // namespace engine
