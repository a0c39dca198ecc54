#include "game/gameplay/snake_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/fields.h"
#include "game/menus/switches.h"

namespace game {

namespace {

// The band is narrower than a cell, so two runs side by side in a coil stay two runs.
constexpr float kBandWidth = 0.8f;
constexpr float kHeadRadius = 0.5f;

Vec2f cellf(Vec2i c) { return {static_cast<float>(c.x), static_cast<float>(c.y)}; }
Vec2f along(Vec2f a, Vec2i d, float t) { return {a.x + d.x * t, a.y + d.y * t}; }
Vec2f plus(Vec2f a, Vec2f b) { return {a.x + b.x, a.y + b.y}; }
Vec2f minus(Vec2f a, Vec2f b) { return {a.x - b.x, a.y - b.y}; }
Vec2f times(Vec2f a, float k) { return {a.x * k, a.y * k}; }
float length(Vec2f a) { return std::hypot(a.x, a.y); }
int sign(int v) { return (v > 0) - (v < 0); }

// The extra distance, in cells, a bending head may move in one frame beyond the glide's own.
constexpr float kBendBudget = 0.22f;
// How far inside its cell a bent head arrives at the latest.
constexpr float kArrivalInset = 0.01f;

// Where a head at `from` arrives in the cell centred on `centre`, given that it may travel at
// most `reach`: straight for the centre if it can get there, else as close to it as the reach
// allows, else at the cell's nearest point.
Vec2f arrivalPoint(Vec2f from, Vec2f centre, float reach) {
    const Vec2f away = minus(from, centre);
    const float gap = length(away);
    const float short_ = std::max(gap - reach, 0.0f);
    const Vec2f t = gap > 0 ? plus(centre, times(away, short_ / gap)) : centre;
    const float half = 0.5f - kArrivalInset;
    if (std::abs(t.x - centre.x) <= half && std::abs(t.y - centre.y) <= half) return t;
    return {std::clamp(from.x, centre.x - half, centre.x + half), std::clamp(from.y, centre.y - half, centre.y + half)};
}

// The step from cell a to the next cell b: a neighbour, or the way out over the edge when b
// lies on the far side of a wrap.
Vec2i stepBetween(Vec2i a, Vec2i b) {
    const Vec2i d{b.x - a.x, b.y - a.y};
    if (std::abs(d.x) + std::abs(d.y) <= 1) return d;
    return {-sign(d.x), -sign(d.y)};
}

bool wrapsBetween(Vec2i a, Vec2i b) { return std::abs(b.x - a.x) + std::abs(b.y - a.y) > 1; }

const char* eyesFor(Vec2i facing) {
    if (facing == kDown) return "eyesDown";
    if (facing == kLeft) return "eyesLeft";
    if (facing == kRight) return "eyesRight";
    return "eyesUp";
}

engine::Color mix(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Drops the points inside straight runs: a long snake costs what its bends cost.
void mergeStraight(std::vector<Vec2f>& pts) {
    if (pts.size() < 3) return;
    std::vector<Vec2f> out{pts.front()};
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const Vec2f a = out.back(), b = pts[i], c = pts[i + 1];
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const float dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        if (std::abs(cross) > 1e-4f || dot < 0) out.push_back(b);
    }
    out.push_back(pts.back());
    pts = std::move(out);
}

}  // namespace

void SnakeView::describe(engine::Fields& f) {
    f.field("snake", snake);
    f.optional("shake", shake);
}

void SnakeView::start() {
    for (const auto& b : snake->behaviours)
        if (auto* s = dynamic_cast<const SnakePoseSource*>(b.get())) source_ = s;
}

void SnakeView::update() {
    if (!source_) return;
    const SnakePose p = source_->pose();
    const double now = engine().clock.realTime;
    if (p.eaten != lastEaten_ && !p.cells->empty()) {
        lastEaten_ = p.eaten;
        popCell_ = p.cells->back();
        popAt_ = now;
    }
    const double gameNow = engine().clock.gameTime;
    if (!p.cells->empty() && !p.over) {
        const Vec2i h = p.cells->back();
        const float t = static_cast<float>(p.progress);
        if (h != planCell_) {
            // A new tick: what the last plan left off the centre fades out over it.
            const Vec2f left = stepBetween(planCell_, h) == planHeading_ ? offsetTo_ : Vec2f{};
            planCell_ = h;
            planHeading_ = p.heading;
            planFrom_ = 0;
            offsetFrom_ = neck_ = left;
            offsetTo_ = {};
        } else if (p.heading != planHeading_) {
            // A turn: start from the head as drawn a frame ago, so this frame already bends.
            const float frame = p.stepSeconds > 0 ? static_cast<float>((gameNow - lastGameTime_) / p.stepSeconds) : 0;
            const float from = std::clamp(t - frame, std::min(planFrom_, t), t);
            const Vec2f was = plus(along(cellf(h), planHeading_, from), planOffset(from));
            const float reach = frame > 0 ? (1 - from) * (1 + kBendBudget / frame) : 1e9f;
            const Vec2f centre = along(cellf(h), p.heading, 1);
            planHeading_ = p.heading;
            planFrom_ = from;
            offsetFrom_ = minus(was, along(cellf(h), p.heading, from));
            offsetTo_ = minus(arrivalPoint(was, centre, reach), centre);
        }
    }
    lastGameTime_ = gameNow;
    if (p.over && !sawDeath_) {
        sawDeath_ = true;
        deathAt_ = now;
        // The buzz has a switch of its own, apart from the music's.
        if (shake && switchOn(engine().store(), Switch::Vibration)) engine().vibrate(kVibrateMilliseconds);
    }
    // A short, fading shake of the board: the world moves, the buttons stay where the thumb is.
    auto& camera = engine().scene().camera;
    camera.shake = {};
    if (shake && sawDeath_ && now - deathAt_ < kShakeSeconds) {
        const double e = now - deathAt_;
        const float amplitude = 12.0f * static_cast<float>(1 - e / kShakeSeconds);
        camera.shake.x = amplitude * static_cast<float>(std::sin(e * 95));
        camera.shake.y = amplitude * 0.5f * static_cast<float>(std::cos(e * 71));
    }
}

std::vector<SnakeView::Head> SnakeView::heads(const SnakePose& p) const {
    const auto& cells = *p.cells;
    if (cells.empty()) return {};
    const Vec2i h = cells.back();
    if (p.over) {
        // The head is shown where it met its end: on that cell, or pressed against the edge
        // it tried to leave.
        if (p.fatalCell == h || p.fatalCell == Vec2i{-1, -1}) return {{cellf(h), p.direction}};
        const Vec2i facing = stepBetween(h, p.fatalCell);
        if (p.board->onBoard(p.fatalCell)) return {{cellf(p.fatalCell), facing}};
        return {{along(cellf(h), facing, 0.5f), facing}};
    }
    const float t = static_cast<float>(p.progress);
    const Bend b = bendFor(p);
    std::vector<Head> out{{plus(along(cellf(h), b.heading, t), b.head), b.heading}};
    const Vec2i next = h + b.heading;
    if (p.wraps && !p.board->onBoard(next)) {
        // Out of one edge and in at the other: the entering head reaches the wrapped cell.
        Vec2i ignored;
        const Vec2i w = wrapEdges(next, p.board->gridBounds, p.wrapBy, ignored);
        out.push_back({plus(along(cellf(w), b.heading, t - 1), b.head), b.heading});
    }
    return out;
}

Vec2f SnakeView::planOffset(float t) const {
    const float k = planFrom_ < 1 ? std::clamp((t - planFrom_) / (1 - planFrom_), 0.0f, 1.0f) : 1.0f;
    return plus(offsetFrom_, times(minus(offsetTo_, offsetFrom_), k));
}

SnakeView::Bend SnakeView::bendFor(const SnakePose& p) const {
    const Vec2i h = p.cells->back();
    const float t = static_cast<float>(p.progress);
    if (h == planCell_) return {planOffset(t), times(neck_, 1 - t), planHeading_};
    // The step came after this frame's update: the plan's arrival point starts the fade.
    if (stepBetween(planCell_, h) == planHeading_) return {times(offsetTo_, 1 - t), times(offsetTo_, 1 - t), p.heading};
    return {{}, {}, p.heading};
}

Vec2f SnakeView::drawnHead() const {
    if (!source_) return {};
    const SnakePose p = source_->pose();
    const auto hs = heads(p);
    if (hs.empty()) return {};
    // While wrapping, the head leaving the board is the one the rules' cell is under.
    return hs[0].at;
}

std::vector<std::vector<Vec2f>> SnakeView::bandPieces() const {
    std::vector<std::vector<Vec2f>> pieces;
    if (!source_) return pieces;
    const SnakePose p = source_->pose();
    const auto& c = *p.cells;
    if (c.empty()) return pieces;
    const auto hs = heads(p);
    const float t = p.over ? 0.0f : static_cast<float>(p.progress);
    const Vec2f neck = p.over ? Vec2f{} : bendFor(p).neck;
    std::vector<Vec2f> cur;
    auto split = [&](Vec2i from, Vec2i to) {
        const Vec2i s = stepBetween(from, to);
        cur.push_back(along(cellf(from), s, 1));
        pieces.push_back(std::move(cur));
        cur = {along(cellf(to), s, -1)};
    };
    if (c.size() == 1) {
        cur.push_back(p.tailMoves ? hs[0].at : cellf(c[0]));
    } else {
        // The tail follows the head unless the coming step grows the snake.
        cur.push_back(along(cellf(c[0]), stepBetween(c[0], c[1]), p.tailMoves ? t : 0));
        if (wrapsBetween(c[0], c[1])) split(c[0], c[1]);
        for (std::size_t i = 1; i < c.size(); ++i) {
            // The head's cell stands off its centre by what is left of a bend.
            cur.push_back(i + 1 == c.size() ? plus(cellf(c[i]), neck) : cellf(c[i]));
            if (i + 1 < c.size() && wrapsBetween(c[i], c[i + 1])) split(c[i], c[i + 1]);
        }
    }
    cur.push_back(hs[0].at);
    pieces.push_back(std::move(cur));
    if (hs.size() > 1) pieces.push_back({along(hs[1].at, p.heading, -t), hs[1].at});
    for (auto& piece : pieces) mergeStraight(piece);
    return pieces;
}

engine::Vec2f SnakeView::toCanvas(const SnakePose& p, Vec2f cell) const {
    const Board& b = *p.board;
    const Vec2f origin = b.worldPoint({0, 0});
    const float spacing = b.gridBounds.x > 1 ? b.worldPoint({1, 0}).x - origin.x : 1.0f;
    return engine().scene().camera.toCanvas({origin.x + cell.x * spacing, origin.y + cell.y * spacing, 0});
}

engine::Rect SnakeView::boardRect(const SnakePose& p) const {
    const Vec2i g = p.board->gridBounds;
    const auto a = toCanvas(p, {-0.5f, g.y - 0.5f}), b = toCanvas(p, {g.x - 0.5f, -0.5f});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void SnakeView::draw(engine::Drawer& d) const {
    if (!source_) return;
    const SnakePose p = source_->pose();
    if (p.cells->empty() || p.board->gridBounds.x <= 0) return;
    const float cellPx = toCanvas(p, {1, 0}).x - toCanvas(p, {0, 0}).x;
    const double now = engine().clock.realTime;
    const double sinceDeath = sawDeath_ ? now - deathAt_ : 0;

    engine::Color colour = p.color;
    if (p.over) {
        // A few quick flashes, then the snake dims: the game is over before the card says so.
        const bool flashOn = sinceDeath < kFlashSeconds && static_cast<int>(sinceDeath / 0.1) % 2 == 0;
        colour = flashOn ? mix(colour, {1, 1, 1, 1}, 0.65f) : mix(colour, {0.1f, 0.1f, 0.12f, 1}, 0.55f);
    }

    const engine::Rect clip = boardRect(p);
    d.setClip(&clip);
    const auto hs = heads(p);
    if (p.over) {
        // A red glow under the fatal spot.
        d.fillCircle(toCanvas(p, hs[0].at), cellPx * 0.8f, {1, 0.2f, 0.15f, 0.45f});
    }
    // Two passes, a darker rim and the material's colour inside, so that runs lying side by
    // side in a coil stay apart and the band reads as a body.
    const engine::Color rim = mix(colour, {0, 0, 0, 1}, 0.3f);
    const auto pieces = bandPieces();
    for (const auto& [width, shade] : {std::pair{kBandWidth, rim}, std::pair{kBandWidth * 0.72f, colour}}) {
        for (const auto& piece : pieces) {
            std::vector<engine::Vec2f> px;
            px.reserve(piece.size());
            for (const auto& q : piece) px.push_back(toCanvas(p, q));
            const float half = cellPx * width / 2;
            for (std::size_t i = 0; i + 1 < px.size(); ++i) engine::fillSegment(d, px[i], px[i + 1], 2 * half, shade);
            // Round joints and round ends, one circle a point.
            for (const auto& q : px) d.fillCircle(q, half, shade);
        }
    }
    for (const auto& h : hs) {
        const engine::Vec2f c = toCanvas(p, h.at);
        const float r = cellPx * kHeadRadius;
        d.fillCircle(c, r, rim);
        d.fillCircle(c, r * 0.84f, colour);
        engine::drawPicture(d, eyesFor(h.facing), {c.x - r * 1.1f, c.y - r * 1.1f, 2.2f * r, 2.2f * r}, {1, 1, 1, 1});
    }
    d.setClip(nullptr);
    drawEffects(d, p);
}

void SnakeView::drawEffects(engine::Drawer& d, const SnakePose& p) const {
    const double now = engine().clock.realTime;
    const float cellPx = toCanvas(p, {1, 0}).x - toCanvas(p, {0, 0}).x;
    if (popAt_ >= 0 && now - popAt_ < kPopSeconds) {
        // Eight sparks fly out of the eaten cell and fade.
        const float e = static_cast<float>((now - popAt_) / kPopSeconds);
        const engine::Vec2f c = toCanvas(p, cellf(popCell_));
        const engine::Color spark = mix(p.color, {1, 1, 1, 1}, 0.5f);
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * 0.785398f + 0.39f;
            const float dist = cellPx * (0.5f + 0.9f * e);
            d.fillCircle({c.x + std::cos(a) * dist, c.y + std::sin(a) * dist}, cellPx * 0.15f * (1 - e * 0.5f),
                         {spark.r, spark.g, spark.b, 1 - e});
        }
    }
    if (p.over) {
        // A cross on the head where it met its end.
        const engine::Vec2f c = toCanvas(p, heads(p)[0].at);
        const float r = cellPx * 0.34f;
        const engine::Color red{0.95f, 0.16f, 0.14f, 1};
        engine::fillThickLine(d, {c.x - r, c.y - r}, {c.x + r, c.y + r}, cellPx * 0.16f, red);
        engine::fillThickLine(d, {c.x + r, c.y - r}, {c.x - r, c.y + r}, cellPx * 0.16f, red);
    }
}

void registerSnakeView() {
    engine::BehaviourRegistry::instance().add("SnakeView", [] { return std::make_unique<SnakeView>(); });
}

}  // namespace game
