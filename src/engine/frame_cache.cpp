#include "frame_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine.h"

namespace engine {

namespace {

// A digest read a word at a time, each folded in through splitmix64's finaliser: a few
// instructions a word, and well spread for the short runs of floats a frame is made of.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

// Within one command the words are folded more cheaply, by a rotation and an odd multiply
// each: every step is one-to-one in the state and in the word, so commands that differ in a
// single word never meet, and the rotation carries each bit down into the next multiply. The
// command's digest is then spread once.
std::uint64_t fold(std::uint64_t h, std::uint64_t w) {
    h ^= w;
    return ((h << 23) | (h >> 41)) * 0x9e3779b97f4a7c15ull;
}

struct Digest {
    std::uint64_t h = 0x243f6a8885a308d3ull;
    void word(std::uint64_t w) { h = mix(h ^ w); }
    template <std::size_t N>
    void words(const void* p) {
        std::uint64_t w[N];
        std::memcpy(w, p, sizeof w);
        for (std::uint64_t x : w) word(x);
    }
    void command(const DrawList::Command& c, std::string_view text) {
        static_assert(sizeof c.v == 3 * sizeof(std::uint64_t) && sizeof c.color == 2 * sizeof(std::uint64_t));
        std::uint64_t w[5];
        std::memcpy(w, c.v, sizeof c.v);
        std::memcpy(w + 3, &c.color, sizeof c.color);
        std::uint64_t x =
            fold(h, static_cast<std::uint64_t>(c.kind) | static_cast<std::uint64_t>(c.align) << 8 |
                        static_cast<std::uint64_t>(c.bold) << 16 | static_cast<std::uint64_t>(text.size()) << 24);
        for (const std::uint64_t v : w) x = fold(x, v);
        for (std::size_t i = 0; i < text.size(); i += 8) {
            std::uint64_t t = 0;
            std::memcpy(&t, text.data() + i, std::min<std::size_t>(8, text.size() - i));
            x = fold(x, t);
        }
        h = mix(x);
    }
};

Rect unite(Rect a, Rect b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// Called for every command and area a frame, so kept inline.
[[gnu::always_inline]] inline Rect intersect(Rect a, Rect b) {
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

    // Past the canvas' edges, so that a row of pixels the canvas only partly covers is filled
    // whole, as a clear fills it; the clip keeps the fill inside the area.
    void clear(Color color) override {
        if (!empty_) d_.fillRect({canvas_.x - 4, canvas_.y - 4, canvas_.w + 8, canvas_.h + 8}, color);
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
    used_ = 0;
    digested_ = 0;
    texts_.clear();
    runs_.clear();
    owner_ = nullptr;
}

DrawList::Command& DrawList::add(Command::Kind kind) {
    if (runs_.empty() || runs_.back().owner != owner_) runs_.push_back({owner_, used_, used_, 0});
    if (used_ == commands_.size()) commands_.emplace_back();
    Command& c = commands_[used_++];
    c = {};
    c.kind = kind;
    runs_.back().end = used_;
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
    c.textAt = static_cast<std::uint32_t>(texts_.size());
    c.textSize = static_cast<std::uint32_t>(text.size());
    texts_ += text;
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
    for (std::size_t i = begin; i < end && i < used_; ++i) {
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
                d.drawText(text(c), {v[0], v[1]}, v[2], c.color, c.align, c.bold);
                break;
            case Command::Kind::Clip: {
                const Rect r{v[0], v[1], v[2], v[3]};
                d.setClip(v[4] != 0 ? &r : nullptr);
                break;
            }
        }
    }
}

const std::vector<std::uint64_t>& DrawList::digests() const {
    digests_.resize(used_);
    for (; digested_ < used_; ++digested_) {
        Digest dg;
        dg.command(commands_[digested_], text(commands_[digested_]));
        digests_[digested_] = dg.h;
    }
    return digests_;
}

std::uint64_t DrawList::hash(std::size_t begin, std::size_t end) const {
    const auto& each = digests();
    // The commands' digests are spread already: folded, and the sum spread once.
    std::uint64_t h = Digest{}.h;
    for (std::size_t i = begin; i < end && i < used_; ++i) h = fold(h, each[i]);
    return mix(h);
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
            const float w = textWidth(text(c), v[2], c.bold) + v[2] * 0.2f;
            float x = v[0] - v[2] * 0.1f;
            if (c.align == Align::Center) x -= w / 2;
            if (c.align == Align::Right) x -= w;
            r = {x, v[1] - v[2], w, 2 * v[2]};
            break;
        }
    }
    return {r.x - pad, r.y - pad, r.w + 2 * pad, r.h + 2 * pad};
}

namespace {

float areaOf(Rect r) { return r.w > 0 && r.h > 0 ? r.w * r.h : 0; }

bool contains(Rect outer, Rect r) {
    return r.x >= outer.x && r.y >= outer.y && r.x + r.w <= outer.x + outer.w && r.y + r.h <= outer.y + outer.h;
}

Rect grow(Rect r, float by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

}  // namespace

void FrameCache::Match::run() {
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    inA.assign(a.size(), 0);
    inB.assign(b.size(), 0);
    // The common start and end need no search.
    int lo = 0;
    while (lo < n && lo < m && a[lo] == b[lo]) inA[lo] = inB[lo] = 1, ++lo;
    int hiA = n, hiB = m;
    while (hiA > lo && hiB > lo && a[hiA - 1] == b[hiB - 1]) --hiA, --hiB, inA[hiA] = inB[hiB] = 1;
    inStep(lo, hiA, hiB);
    auto unmatched = [](const std::vector<char>& in) {
        return static_cast<std::size_t>(std::count(in.begin(), in.end(), 0));
    };
    const std::size_t edits = unmatched(inA) + unmatched(inB);
    // Past a hundred or so, the walk may have lost its way where much moved; the shortest edit
    // script, which costs the square of its length, is sought only then, and only when the
    // commands the two sides share could make it shorter than the walk's (a shaking screen
    // moves every command, and then nothing is shared).
    constexpr std::size_t kTrusted = 96;
    if (edits <= kTrusted || sharedAtMost(lo, hiA, hiB) * 2 + edits <= static_cast<std::size_t>(hiA + hiB - 2 * lo))
        return;
    if (!shortest(lo, hiA, hiB, static_cast<int>(std::min<std::size_t>(edits - 1, 256)))) return;
    std::copy(shortestA.begin() + lo, shortestA.begin() + hiA, inA.begin() + lo);
    std::copy(shortestB.begin() + lo, shortestB.begin() + hiB, inB.begin() + lo);
}

std::size_t FrameCache::Match::sharedAtMost(int lo, int hiA, int hiB) {
    sortedA.assign(a.begin() + lo, a.begin() + hiA);
    sortedB.assign(b.begin() + lo, b.begin() + hiB);
    std::sort(sortedA.begin(), sortedA.end());
    std::sort(sortedB.begin(), sortedB.end());
    std::size_t shared = 0;
    for (auto x = sortedA.begin(), y = sortedB.begin(); x != sortedA.end() && y != sortedB.end();)
        if (*x < *y)
            ++x;
        else if (*y < *x)
            ++y;
        else
            ++shared, ++x, ++y;
    return shared;
}

void FrameCache::Match::inStep(int lo, int hiA, int hiB) {
    constexpr int kLookAhead = 4;
    int i = lo, j = lo;
    while (i < hiA && j < hiB) {
        if (a[i] == b[j]) {
            inA[i++] = inB[j++] = 1;
            continue;
        }
        // The nearest command ahead on one side that the other side has next: what lies before
        // it went (or came). Else one went and one came in its place.
        int went = 0, came = 0;
        for (int k = 1; k <= kLookAhead && !went && !came; ++k) {
            if (i + k < hiA && a[i + k] == b[j])
                went = k;
            else if (j + k < hiB && a[i] == b[j + k])
                came = k;
        }
        if (went || came) {
            i += went;
            j += came;
        } else {
            ++i, ++j;
        }
    }
}

bool FrameCache::Match::shortest(int lo, int hiA, int hiB, int maxEdits) {
    const int na = hiA - lo, nb = hiB - lo;
    shortestA.assign(a.size(), 0);
    shortestB.assign(b.size(), 0);
    if (na == 0 || nb == 0) return true;
    const int width = 2 * maxEdits + 3, off = maxEdits + 1;
    v.assign(static_cast<std::size_t>(width), 0);
    // Row e is the search's front before its e-th round, diagonals -e to e: it starts at e * e.
    rows.clear();
    auto at = [&](int k) -> int& { return v[static_cast<std::size_t>(k + off)]; };
    for (int d = 0; d <= maxEdits; ++d) {
        rows.insert(rows.end(), v.begin() + (off - d), v.begin() + (off + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            int y = x - k;
            while (x < na && y < nb && a[lo + x] == b[lo + y]) ++x, ++y;
            at(k) = x;
            if (x < na || y < nb) continue;
            // Back from the end, marking each diagonal run as shared.
            for (int e = d; e > 0; --e) {
                const int* row = rows.data() + static_cast<std::ptrdiff_t>(e) * e + e;
                const int kk = x - y;
                const bool down = kk == -e || (kk != e && row[kk - 1] < row[kk + 1]);
                const int pk = down ? kk + 1 : kk - 1;
                const int px = row[pk], py = px - pk;
                const int sx = down ? px : px + 1;
                while (x > sx) --x, --y, shortestA[lo + x] = shortestB[lo + y] = 1;
                x = px;
                y = py;
            }
            while (x > 0) --x, --y, shortestA[lo + x] = shortestB[lo + y] = 1;
            return true;
        }
    }
    return false;
}

namespace {

// The parts of command `c` whose antialiased rim a browser rasterises differently when a clip
// cuts through them (paths: circles, triangles, the corners of a rounded rectangle; and text,
// whose glyphs a canvas on the page's own thread smooths differently along a clip's edge). A
// redrawn area must hold such a part whole or not touch it; rectangles come out the same.
template <class F>
void pathParts(const DrawList::Command& c, Rect bounds, float pad, F&& part) {
    using Kind = DrawList::Command::Kind;
    if (c.kind == Kind::Circle || c.kind == Kind::Triangle || c.kind == Kind::Text) part(bounds);
    if (c.kind != Kind::RoundRect || c.v[4] <= 0.5f) return;
    const float x = c.v[0], y = c.v[1], w = c.v[2], h = c.v[3], r = c.v[4];
    for (const Vec2f corner :
         {Vec2f{x, y}, Vec2f{x + w - 2 * r, y}, Vec2f{x, y + h - 2 * r}, Vec2f{x + w - 2 * r, y + h - 2 * r}})
        part(grow({corner.x, corner.y, 2 * r, 2 * r}, pad));
}

// Joins area `i` into the first area before it that it overlaps, and so on for the joined one,
// as long as it meets one; returns where the joined area ended up.
std::size_t joinEarlier(std::vector<Rect>& areas, std::size_t i) {
    for (std::size_t r = 0; r < i;)
        if (overlaps(areas[r], areas[i])) {
            areas[r] = unite(areas[r], areas[i]);
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
            i = r, r = 0;
        } else {
            ++r;
        }
    return i;
}

// Joins the first overlapping pair, in order of the first area then the second, over and over,
// the rows before `from` holding no such pair. After a join only the grown area can meet one it
// did not meet before, so the scan goes on from there instead of starting again: the same joins
// in the same order, down to the last bit of each sum.
void joinOverlapping(std::vector<Rect>& areas, std::size_t from) {
    for (std::size_t i = from; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size();)
            if (overlaps(areas[i], areas[j])) {
                areas[i] = unite(areas[i], areas[j]);
                areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                i = joinEarlier(areas, i);
                j = i + 1;
            } else {
                ++j;
            }
}

// Joins areas that overlap, then the pairs that cost least to join until at most `most` are left.
void joinAreas(std::vector<Rect>& areas, std::size_t most) {
    joinOverlapping(areas, 0);
    while (areas.size() > most) {
        std::size_t bi = 0, bj = 1;
        float best = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < areas.size(); ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const float cost = areaOf(unite(areas[i], areas[j])) - areaOf(areas[i]) - areaOf(areas[j]);
                if (cost < best) best = cost, bi = i, bj = j;
            }
        areas[bi] = unite(areas[bi], areas[bj]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(bj));
        // No other pair overlapped before; only the grown area may meet others now.
        joinOverlapping(areas, joinEarlier(areas, bi));
    }
}

}  // namespace

namespace {

// Moves the sides of `area` off the edges of rectangle `r` they lie within `rim` of, outward:
// a clip whose side falls in the pixel where a rectangle beyond it begins leaves a sliver of
// that pixel, which a canvas rasterises anew. True when a side moved.
bool clearOfEdges(Rect& area, Rect r, float rim) {
    bool moved = false;
    auto clear = [&](float& lo, float& hi, float edge) {
        if (std::abs(lo - edge) < rim && edge - rim < lo) lo = edge - rim, moved = true;
        if (std::abs(hi - edge) < rim && edge + rim > hi) hi = edge + rim, moved = true;
    };
    float x0 = area.x, x1 = area.x + area.w, y0 = area.y, y1 = area.y + area.h;
    for (const float edge : {r.x, r.x + r.w}) clear(x0, x1, edge);
    for (const float edge : {r.y, r.y + r.h}) clear(y0, y1, edge);
    area = {x0, y0, x1 - x0, y1 - y0};
    return moved;
}

}  // namespace

bool FrameCache::movedEnds(const Item& was, const Item& now, float pad, std::vector<Rect>& areas) {
    if (was.paint == 0 || was.paint != now.paint) return false;
    const Rect a = was.rect, b = now.rect;
    if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) return false;
    const bool upright = a.x == b.x && a.w == b.w;
    if (!upright && !(a.y == b.y && a.h == b.h)) return false;
    // Along the axis the rectangle moved on: its near and far ends before and now.
    const float ends[2][2] = {{upright ? a.y : a.x, upright ? a.y + a.h : a.x + a.w},
                              {upright ? b.y : b.x, upright ? b.y + b.h : b.x + b.w}};
    const Rect within = unite(was.bounds, now.bounds);
    for (int end = 0; end < 2; ++end) {
        const float lo = std::min(ends[0][end], ends[1][end]), hi = std::max(ends[0][end], ends[1][end]);
        if (lo == hi) continue;
        const Rect strip = upright ? Rect{a.x - pad, lo - pad, a.w + 2 * pad, hi - lo + 2 * pad}
                                   : Rect{lo - pad, a.y - pad, hi - lo + 2 * pad, a.h + 2 * pad};
        areas.push_back(intersect(strip, within));
    }
    return true;
}

bool FrameCache::changedAreas(std::vector<Rect>& areas, Rect canvas, float pad, float rim, bool cutsCleanly,
                              bool edgeByEdge) {
    // Clips draw nothing themselves; what they change shows in the commands under them.
    Match& m = match_;
    m.a.clear(), m.b.clear(), m.ia.clear(), m.ib.clear();
    for (std::size_t i = 0; i < drawn_.size(); ++i)
        if (drawn_[i].bounds.w > 0) m.a.push_back(drawn_[i].hash), m.ia.push_back(i);
    for (std::size_t i = 0; i < now_.size(); ++i)
        if (now_[i].bounds.w > 0) m.b.push_back(now_[i].hash), m.ib.push_back(i);
    m.run();
    // What went and what came: the old command's area shows what lay under it, the new one's
    // what it draws now. Where a stretch of commands went and one came in its place, each
    // rectangle that only moved an end, say a snake's band at its head or tail, changed only
    // about that end.
    for (std::size_t i = 0, j = 0; i < m.a.size() || j < m.b.size();) {
        if (i < m.a.size() && j < m.b.size() && m.inA[i] && m.inB[j]) {
            ++i, ++j;
            continue;
        }
        std::size_t wentEnd = i, cameEnd = j;
        while (wentEnd < m.a.size() && !m.inA[wentEnd]) ++wentEnd;
        while (cameEnd < m.b.size() && !m.inB[cameEnd]) ++cameEnd;
        for (; i < wentEnd || j < cameEnd; ++i, ++j) {
            const Item* went = i < wentEnd ? &drawn_[m.ia[i]] : nullptr;
            const Item* came = j < cameEnd ? &now_[m.ib[j]] : nullptr;
            if (went && came && edgeByEdge && movedEnds(*went, *came, pad, areas)) continue;
            if (went) areas.push_back(went->bounds);
            if (came) areas.push_back(came->bounds);
        }
        i = wentEnd, j = cameEnd;
    }
    for (auto& r : areas) r = intersect(r, canvas);
    std::erase_if(areas, [](Rect r) { return areaOf(r) <= 0; });
    joinAreas(areas, kMaxAreas);
    // Every area takes in whole any path it cuts, which may join it with another, unless the
    // drawer's clips cut shapes cleanly.
    bool grew = !cutsCleanly;
    for (int round = 0; round < 8 && grew; ++round) {
        grew = false;
        const auto& cmds = list_.commands();
        for (auto& area : areas)
            for (std::size_t i = 0; i < cmds.size(); ++i) {
                if (!overlaps(now_[i].bounds, area)) continue;
                // A path's own rim, not the padded area of its change: neighbouring joints of a
                // winding snake must not pull each other in, one after the other.
                pathParts(cmds[i], intersect(list_.bounds(i, rim, canvas), now_[i].bounds), rim, [&](Rect part) {
                    part = intersect(part, intersect(now_[i].bounds, canvas));
                    if (areaOf(part) > 0 && overlaps(part, area) && !contains(area, part)) {
                        area = unite(area, part);
                        grew = true;
                    }
                });
                if (now_[i].paint != 0) grew |= clearOfEdges(area, now_[i].rect, rim);
            }
        joinAreas(areas, kMaxAreas);
    }
    // Still growing after so many rounds, the areas would soon cover most of the canvas anyway.
    if (grew) return false;
    // Past half the canvas, one full drawing costs less than the areas' replays.
    float total = 0;
    for (const Rect& r : areas) total += areaOf(r);
    return total < 0.5f * areaOf(canvas);
}

void FrameCache::drawKept(Drawer& d, LayerKeeper& keeper, Rect canvas, std::uint64_t key) {
    const auto& cmds = list_.commands();
    const std::size_t count = cmds.size();
    // Soft rims reach a pixel or so past a shape's edge, and clips round outward to pixels.
    const float pad = 3 * d.pixelSize() + 1;
    const auto& digests = list_.digests();
    now_.clear();
    now_.reserve(count);
    Digest clip;
    Rect clipRect = canvas;
    for (std::size_t i = 0; i < count; ++i) {
        const DrawList::Command& c = cmds[i];
        if (c.kind == DrawList::Command::Kind::Clip) {
            clip = {};
            clip.word(digests[i]);
            clipRect = c.v[4] != 0 ? grow(Rect{c.v[0], c.v[1], c.v[2], c.v[3]}, pad) : canvas;
            now_.push_back({clip.h, {}});
            continue;
        }
        // Folded, not spread: these are only compared with each other.
        Item item{fold(clip.h, digests[i]), intersect(list_.bounds(i, pad, canvas), clipRect)};
        if (c.kind == DrawList::Command::Kind::Rect) {
            std::uint64_t colour[2];
            std::memcpy(colour, &c.color, sizeof colour);
            item.paint = fold(fold(clip.h, colour[0]), colour[1]) | 1;
            item.rect = {c.v[0], c.v[1], c.v[2], c.v[3]};
        }
        now_.push_back(item);
    }
    const bool whole =
        keptKey_ == 0 || !keeper.keepsLayer(keptKey_) || cmds.empty() || cmds[0].kind != DrawList::Command::Kind::Clear;
    areas_.clear();
    if (whole ||
        !changedAreas(areas_, canvas, pad, 2 * d.pixelSize(), keeper.clipsCutCleanly(), keeper.fillsEdgeByEdge()))
        areas_.assign(1, canvas);
    keeper.beginLayer();
    if (areas_.size() == 1 && contains(areas_[0], canvas)) {
        list_.replay(d, 0, count);
    } else {
        for (const Rect& area : areas_) {
            AreaDrawer cut(d, area, canvas);
            for (std::size_t i = 0; i < count; ++i)
                if (cmds[i].kind == DrawList::Command::Kind::Clip || overlaps(now_[i].bounds, area))
                    list_.replay(cut, i, i + 1);
        }
    }
    keeper.endLayer(key);
    keptKey_ = key;
    std::swap(drawn_, now_);
}

bool FrameCache::draw(const Engine& engine, Drawer& d) {
    list_.reset();
    list_.measureWith(&d);
    engine.draw(list_, &list_);
    ++frame_;
    LayerKeeper* keeper = d.layerKeeper();
    // How long each object held still only chooses the static layer, which a drawer that keeps
    // its frame does not use: the table's lookups missed the cache for every object, every frame.
    if (keeper && !keeper->canKeepLayer()) {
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
    }

    const std::size_t count = list_.commands().size();
    const std::uint64_t whole = list_.hash(0, count) | 1;  // 0 stands for "nothing drawn yet"
    if (whole == lastFrame_) return false;
    lastFrame_ = whole;

    if (!keeper) {
        list_.replay(d, 0, count);
        return true;
    }
    if (keeper->canKeepLayer()) {
        const Vec2i size = engine.screenSize();
        drawKept(d, *keeper, {0, 0, static_cast<float>(size.x), static_cast<float>(size.y)}, whole);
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
        if (!keeper->showLayer(key)) {
            keeper->beginLayer();
            list_.replay(d, 0, split);
            keeper->endLayer(key);
        }
        list_.replay(d, split, count);
    } else {
        list_.replay(d, 0, count);
    }
    return true;
}

}  // namespace engine
