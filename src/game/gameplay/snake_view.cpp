#include "game/gameplay/snake_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

#include "engine/fields.h"
#include "game/pictures/pictures.h"
#include "game/settings/switches.h"

namespace game {

namespace {

// The band is narrower than a cell, so two runs side by side in a coil stay two runs.
constexpr float kBandWidth = 0.8f;
constexpr float kHeadRadius = 0.5f;

Vec2f cellf(Vec2i c) { return {static_cast<float>(c.x), static_cast<float>(c.y)}; }
Vec2f along(Vec2f a, Vec2i d, float t) { return {a.x + d.x * t, a.y + d.y * t}; }
Vec2f plus(Vec2f a, Vec2f b) { return {a.x + b.x, a.y + b.y}; }
Vec2f minus(Vec2f a, Vec2f b) { return {a.x - b.x, a.y - b.y}; }
Vec2f lerp(Vec2f a, Vec2f b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
float length(Vec2f a) { return std::hypot(a.x, a.y); }
float dot(Vec2f a, Vec2i d) { return a.x * d.x + a.y * d.y; }
int sign(int v) { return (v > 0) - (v < 0); }

// The step from cell a to the next cell b: a neighbour, or the way out over the edge when b
// lies on the far side of a wrap.
Vec2i stepBetween(Vec2i a, Vec2i b) {
    const Vec2i d{b.x - a.x, b.y - a.y};
    if (std::abs(d.x) + std::abs(d.y) <= 1) return d;
    return {-sign(d.x), -sign(d.y)};
}

bool wrapsBetween(Vec2i a, Vec2i b) { return std::abs(b.x - a.x) + std::abs(b.y - a.y) > 1; }

// How the rules' snake enters and leaves its j-th cell; the head leaves along its heading.
Vec2i exitOf(const SnakePose& p, std::size_t j) {
    const auto& c = *p.cells;
    return j + 1 < c.size() ? stepBetween(c[j], c[j + 1]) : p.heading;
}
Vec2i entryOf(const SnakePose& p, std::size_t j) {
    const auto& c = *p.cells;
    return j > 0 ? stepBetween(c[j - 1], c[j]) : exitOf(p, 0);
}

// Where a head at `from` in cell c, having come in along `in`, leaves it along `out`: the
// middle of the exit edge, or, when it has already passed the centre along a way it now
// leaves, the point of the exit edge beside it, so that it turns where it is and never
// turns back. The next cell straightens out what is left off the middle.
Vec2f exitPoint(Vec2i c, Vec2i in, Vec2i out, Vec2f from) {
    const Vec2f centre = cellf(c);
    Vec2f x = along(centre, out, 0.5f);
    if (out != in) {
        const float past = dot(minus(from, centre), in);
        if (past > 0) x = along(x, in, std::min(past, 0.5f));
    }
    return x;
}

// Two crosses where the eyes were, in the eyes' own ink and place: the snake is done for.
void drawDeadEyes(engine::Drawer& d, engine::Vec2f c, Vec2i facing, float r) {
    const engine::Color ink{0, 0, 0, 1};
    // Side by side across the way the head faced; canvas y points down.
    const engine::Vec2f across{facing.y != 0 ? 1.0f : 0.0f, facing.x != 0 ? 1.0f : 0.0f};
    const float arm = r * 0.26f;
    for (float side : {-1.0f, 1.0f}) {
        const engine::Vec2f e{c.x + across.x * side * r * 0.44f, c.y + across.y * side * r * 0.44f};
        engine::fillThickLine(d, {e.x - arm, e.y - arm}, {e.x + arm, e.y + arm}, r * 0.16f, ink);
        engine::fillThickLine(d, {e.x + arm, e.y - arm}, {e.x - arm, e.y + arm}, r * 0.16f, ink);
    }
}

engine::Color mix(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Whatever colour a fruit gave the snake, a light halo parts it from the dark board and a dark
// rim inside it from the light stripes of danger; runs lying side by side in a coil stay apart.
constexpr float kHaloWidth = 0.12f;
struct Outline {
    engine::Color halo, rim;
};
Outline outlineFor(engine::Color colour) {
    return {{0.93f, 0.95f, 0.9f, 1}, mix(colour, {0.05f, 0.05f, 0.07f, 1}, 0.85f)};
}

// Drops the points inside straight runs: a long snake costs what its bends cost.
void mergeStraight(std::vector<Vec2f>& pts) {
    if (pts.size() < 3) return;
    // In place: the points kept never run ahead of the one looked at.
    std::size_t kept = 1;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const Vec2f a = pts[kept - 1], b = pts[i], c = pts[i + 1];
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const float dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        if (std::abs(cross) > 1e-4f || dot < 0) pts[kept++] = b;
    }
    pts[kept++] = pts.back();
    pts.resize(kept);
}

float routeLength(Vec2f from, const std::vector<SnakeView::WayPoint>& route) {
    float total = 0;
    for (const auto& w : route) {
        if (!w.jump) total += length(minus(w.at, from));
        from = w.at;
    }
    return total;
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
    notePops(p);
    if (p.over && !sawDeath_) {
        sawDeath_ = true;
        deathAt_ = now;
        // The buzz has a switch of its own, apart from the music's.
        if (shake && switchOn(engine(), Switch::Vibration)) engine().vibrate(kVibrateMilliseconds);
    }
    // A short, fading shake of the board: the world moves, the buttons stay where the thumb is.
    auto& camera = engine().scene().camera;
    camera.shake = {};
    if (shake && sawDeath_ && now - deathAt_ < kShakeSeconds && !switchOn(engine(), Switch::ReduceMotion)) {
        const double e = now - deathAt_;
        const float amplitude = 12.0f * static_cast<float>(1 - e / kShakeSeconds);
        camera.shake.x = amplitude * static_cast<float>(std::sin(e * 95));
        camera.shake.y = amplitude * 0.5f * static_cast<float>(std::cos(e * 71));
    }
}

// The way ahead of the drawn head, which is in the rules' cell `from`: one stretch a cell up
// to the head cell's exit along `lastExit`, or to its centre when the head died inside it.
std::vector<SnakeView::WayPoint> SnakeView::routeAhead(const SnakePose& p, std::size_t from, Vec2i lastExit,
                                                       bool toCentre) const {
    const auto& c = *p.cells;
    std::vector<WayPoint> route;
    Vec2f at = head_;
    for (std::size_t j = from; j < c.size(); ++j) {
        const bool last = j + 1 == c.size();
        const Vec2i out = last ? lastExit : exitOf(p, j);
        const Vec2f x = last && toCentre ? cellf(c[j]) : exitPoint(c[j], entryOf(p, j), out, at);
        route.push_back({x, c[j], false});
        // Over a wrap the way goes on from the same point of the opposite edge.
        if (!last && wrapsBetween(c[j], c[j + 1]))
            route.push_back({plus(x, minus(cellf(c[j + 1]), along(cellf(c[j]), out, 1))), c[j + 1], true});
        at = route.back().at;
    }
    return route;
}

void SnakeView::advance(const std::vector<WayPoint>& route, float distance) const {
    // What this frame's move adds up to never points against the last frame's move: after a
    // late turn, the way back to the middle of the new column waits for the next frame, where
    // it no longer reads as the head turning back.
    Vec2f moved{};
    const Vec2f before = lastMove_;
    for (const auto& w : route) {
        const Vec2f gap = minus(w.at, head_);
        const float seg = w.jump ? 0 : length(gap);
        if (seg > 0) {
            const Vec2f u{gap.x / seg, gap.y / seg};
            const float against = u.x * before.x + u.y * before.y;
            const float room = moved.x * before.x + moved.y * before.y;
            if (against < 0 && room < -against * std::min(distance, seg)) {
                const float t = std::max(room / -against, 0.0f);
                head_ = plus(head_, {u.x * t, u.y * t});
                moved = plus(moved, {u.x * t, u.y * t});
                if (t > 0) headCell_ = w.cell;
                break;
            }
        }
        if (distance <= seg) {
            if (seg > 0) {
                const Vec2f step{gap.x * distance / seg, gap.y * distance / seg};
                head_ = plus(head_, step);
                moved = plus(moved, step);
                headCell_ = w.cell;
            }
            break;
        }
        distance -= seg;
        if (!w.jump) moved = plus(moved, gap);
        head_ = w.at;
        headCell_ = w.cell;
        trail_.push_back(w);
    }
    if (length(moved) > 0) lastMove_ = moved;
}

void SnakeView::resetWay(const SnakePose& p) const {
    const auto& c = *p.cells;
    trail_.clear();
    // The tail came in straight: the way starts at its cell's back edge.
    trail_.push_back({along(cellf(c[0]), entryOf(p, 0), -0.5f), {-1, -1}, false});
    for (std::size_t j = 0; j < c.size(); ++j) {
        const Vec2i in = entryOf(p, j);
        if (j > 0 && wrapsBetween(c[j - 1], c[j])) trail_.push_back({along(cellf(c[j]), in, -0.5f), c[j], true});
        if (j + 1 == c.size()) break;
        trail_.push_back({exitPoint(c[j], in, exitOf(p, j), trail_.back().at), c[j], false});
    }
    const Vec2f entry = trail_.back().at;
    const std::size_t h = c.size() - 1;
    const Vec2f exit = exitPoint(c[h], entryOf(p, h), p.heading, entry);
    head_ = lerp(entry, exit, p.over ? 0.0f : static_cast<float>(p.progress));
    headCell_ = c[h];
    placed_ = true;
    lastMove_ = {};
    pruneTrail(p);
    frozenTail_ = tailPoint(p, frozenTailEnd_);
    headCellProgress_ = p.over ? 0.0f : static_cast<float>(p.progress);
    settleTail(p);
}

void SnakeView::pruneTrail(const SnakePose& p) const {
    // Only the way from the tail's cell on is drawn; what lies behind it goes.
    const Vec2i tail = p.cells->front();
    for (std::size_t i = 1; i < trail_.size(); ++i)
        if (trail_[i].cell == tail && !trail_[i].jump) {
            trail_.erase(trail_.begin(), trail_.begin() + static_cast<std::ptrdiff_t>(i - 1));
            return;
        }
}

// The tail glides along its cell's stretch of the way as the head glides along its own,
// unless the coming step grows the snake. `end` is where the rest of the band starts.
Vec2f SnakeView::tailPoint(const SnakePose& p, std::size_t& end) const {
    const Vec2i tail = p.cells->front();
    for (std::size_t i = 1; i < trail_.size(); ++i)
        if (trail_[i].cell == tail && !trail_[i].jump) {
            end = i;
            tailFraction_ = p.tailMoves && !p.over ? static_cast<float>(p.progress) : 0.0f;
            return lerp(trail_[i - 1].at, trail_[i].at, tailFraction_);
        }
    end = trail_.size();
    tailFraction_ = 0;
    return head_;
}

void SnakeView::notePops(const SnakePose& p) const {
    const double now = engine().clock.realTime;
    std::erase_if(pops_, [&](const Pop& pop) { return now - pop.at > std::max(kPointsSeconds, kRainbowPopSeconds); });
    if (p.eaten != lastEaten_ && !p.cells->empty())
        pops_.push_back({p.cells->back(), now, p.score - lastScore_, p.rainbowsEaten != lastRainbows_});
    lastEaten_ = p.eaten;
    lastScore_ = p.score;
    lastRainbows_ = p.rainbowsEaten;
}

void SnakeView::sync() const {
    if (!source_) return;
    const auto& clock = engine().clock;
    if (placed_ && clock.frame == syncedFrame_) return;
    const SnakePose p = source_->pose();
    // Seen in the frame of the step that ate, not a frame later.
    notePops(p);
    const double realDt = clock.realTime - syncedRealTime_;
    syncedFrame_ = clock.frame;
    syncedRealTime_ = clock.realTime;
    const auto& c = *p.cells;
    if (c.empty()) {
        placed_ = false;
        return;
    }
    // How many ticks went by since the last look, each at its own length: the steps taken
    // since, and how far the tick then and the tick now have run.
    const float progress = static_cast<float>(p.progress);
    float glide = progress - syncedProgress_;
    for (std::size_t j = c.size() - 1; j-- > 0;)
        if (c[j] == syncedRulesHead_) {
            glide = static_cast<float>(c.size() - 2 - j) + (1 - syncedProgress_) + progress;
            break;
        }
    if (c.back() == syncedRulesHead_) glide = progress - syncedProgress_;
    syncedProgress_ = progress;
    syncedRulesHead_ = c.back();
    std::size_t at = c.size();
    if (placed_)
        for (std::size_t j = c.size(); j-- > 0;)
            if (c[j] == headCell_) {
                at = j;
                break;
            }
    if (at == c.size()) {
        // A first frame, or a head so far behind that the tail has left its cell.
        resetWay(p);
        at = c.size() - 1;
        glide = 0;
    }
    const float tick = p.stepSeconds > 0 ? static_cast<float>(p.stepSeconds) : 1.0f;
    if (p.over) {
        // Game time has stopped: the head finishes its way into the place of death at the
        // glide's own speed, in real time, and the rest of the band stays as it was.
        const Vec2i h = c.back();
        const bool inside = p.fatalCell == h || p.fatalCell == Vec2i{-1, -1};
        const Vec2i facing = inside ? p.direction : stepBetween(h, p.fatalCell);
        const auto route = routeAhead(p, at, facing, inside);
        advance(route, std::min(routeLength(head_, route), static_cast<float>(realDt) / tick));
        return;
    }
    // The head keeps an even pace that reaches the head cell's exit as the tick ends; when a
    // late turn left it behind, it catches up, never faster than kCatchUp glides a frame.
    const auto route = routeAhead(p, at, p.heading, false);
    const float left = routeLength(head_, route);
    const float due = 1.0f - progress, dueBefore = due + glide;
    float distance = 0;
    if (glide > 0) distance = left <= dueBefore ? left * glide / dueBefore : std::min(left - due, kCatchUp * glide);
    advance(route, distance);
    pruneTrail(p);
    frozenTail_ = tailPoint(p, frozenTailEnd_);
    noteHeadCellProgress(route);
    settleTail(p);
}

std::size_t SnakeView::headIndex(const SnakePose& p) const {
    const auto& c = *p.cells;
    for (std::size_t j = c.size(); j-- > 0;)
        if (c[j] == headCell_) return j;
    return c.size();
}

float SnakeView::settledness(const SnakePose& p, std::size_t headAt, std::size_t j) const {
    if (headAt >= p.cells->size()) return 0;
    return std::clamp(static_cast<float>(headAt) - static_cast<float>(j) - 1 + headCellProgress_, 0.0f, 1.0f);
}

// The tail glides along its cell's stretch, settled onto the cell's own lines as much as the
// rest of the band is there.
void SnakeView::settleTail(const SnakePose& p) const {
    bandTail_ = frozenTail_;
    const auto& c = *p.cells;
    const float k = settledness(p, headIndex(p), 0);
    if (frozenTailEnd_ == 0 || frozenTailEnd_ >= trail_.size() || k <= 0) return;
    const Vec2f centre = cellf(c[0]);
    const Vec2i in = tailEntry(p);
    const float t = tailFraction_;
    const Vec2f square = t < 0.5f ? along(centre, in, t - 0.5f) : along(centre, exitOf(p, 0), t - 0.5f);
    bandTail_ = lerp(frozenTail_, square, k);
}

Vec2i SnakeView::tailEntry(const SnakePose& p) const {
    // The cell the tail came from is no longer the rules': the way into the tail's cell tells.
    if (frozenTailEnd_ == 0 || frozenTailEnd_ > trail_.size()) return exitOf(p, 0);
    const Vec2f back = minus(cellf(p.cells->front()), trail_[frozenTailEnd_ - 1].at);
    return std::abs(back.x) > std::abs(back.y) ? Vec2i{back.x > 0 ? 1 : -1, 0} : Vec2i{0, back.y > 0 ? 1 : -1};
}

void SnakeView::noteHeadCellProgress(const std::vector<WayPoint>& route) const {
    // How far along its cell's stretch the head is: from where the stretch began to its exit.
    headCellProgress_ = 0;
    if (trail_.empty()) return;
    for (const auto& w : route)
        if (w.cell == headCell_ && !w.jump) {
            const float done = length(minus(head_, trail_.back().at)), left = length(minus(w.at, head_));
            headCellProgress_ = done + left > 0 ? done / (done + left) : 0;
            return;
        }
}

std::vector<SnakeView::Head> SnakeView::heads(const SnakePose& p) const {
    const auto& cells = *p.cells;
    if (cells.empty()) return {};
    Vec2i facing = p.heading;
    if (p.over) {
        const Vec2i h = cells.back();
        facing = p.fatalCell == h || p.fatalCell == Vec2i{-1, -1} ? p.direction : stepBetween(h, p.fatalCell);
    }
    std::vector<Head> out{{head_, facing}};
    if (p.wraps) {
        // Near a wrapping edge the head shows at both edges, each half clipped by the board.
        const Vec2i g = p.board->gridBounds;
        const float by = static_cast<float>(p.wrapBy);
        Vec2f copy = head_;
        if (head_.x < 0) copy.x += by;
        if (head_.x > g.x - 1) copy.x -= by;
        if (head_.y < 0) copy.y += by;
        if (head_.y > g.y - 1) copy.y -= by;
        if (copy != head_) out.push_back({copy, facing});
    }
    return out;
}

Vec2f SnakeView::drawnHead() const {
    sync();
    return head_;
}

std::vector<std::vector<Vec2f>> SnakeView::bandPieces() const {
    sync();
    std::vector<std::vector<Vec2f>> pieces;
    if (!placed_ || !source_) return pieces;
    const SnakePose p = source_->pose();
    const auto& c = *p.cells;
    // The way the head cut through a turn, or the line it took to straighten out after a late
    // one, settles onto the cells' own lines over the tick after the head has left that cell:
    // the band behind the head is the rules' snake, square corners and all, and only the head's
    // own stretch is the way it was drawn.
    const std::size_t headAt = headIndex(p);
    auto settled = [&](std::size_t j) { return settledness(p, headAt, j); };
    const Vec2f tail = bandTail_;
    const bool tailPastCorner = tailFraction_ >= 0.5f;
    // A piece holds at most two points a way point, and its ends: no growing as it fills.
    auto room = [&](std::size_t from) { return 2 * (trail_.size() - std::min(from, trail_.size())) + 2; };
    std::vector<Vec2f> cur;
    cur.reserve(room(frozenTailEnd_));
    cur.push_back(tail);
    std::size_t j = 0;
    Vec2f drawnBefore = frozenTailEnd_ > 0 && frozenTailEnd_ <= trail_.size() ? trail_[frozenTailEnd_ - 1].at : tail;
    Vec2f settledBefore = drawnBefore;
    for (std::size_t i = frozenTailEnd_; i < trail_.size(); ++i) {
        const WayPoint& w = trail_[i];
        if (w.jump) {
            pieces.push_back(std::exchange(cur, {}));
            cur.reserve(room(i));
            // The same point of the opposite edge as the exit it continues.
            const Vec2f shifted = plus(settledBefore, minus(w.at, drawnBefore));
            cur.push_back(shifted);
            drawnBefore = w.at;
            settledBefore = shifted;
            continue;
        }
        while (j < c.size() && c[j] != w.cell) ++j;
        const float k = j < c.size() ? settled(j) : 0.0f;
        if (k <= 0) {
            cur.push_back(w.at);
        } else {
            const Vec2i in = j == 0 ? tailEntry(p) : entryOf(p, j), out = exitOf(p, j);
            const bool corner = in != out && !(j == 0 && tailPastCorner);
            if (corner) cur.push_back(lerp(lerp(drawnBefore, w.at, 0.5f), cellf(c[j]), k));
            cur.push_back(lerp(w.at, along(cellf(c[j]), out, 0.5f), k));
        }
        drawnBefore = w.at;
        settledBefore = cur.back();
    }
    cur.push_back(head_);
    pieces.push_back(std::move(cur));
    for (auto& piece : pieces) mergeStraight(piece);
    return pieces;
}

engine::Vec2f SnakeView::toCanvas(const SnakePose& p, Vec2f cell) const {
    return cellToCanvas(engine().scene().camera, *p.board, cell);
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
    sync();
    const float cellPx = toCanvas(p, {1, 0}).x - toCanvas(p, {0, 0}).x;
    const double now = engine().clock.realTime;
    const double sinceDeath = sawDeath_ ? now - deathAt_ : 0;

    engine::Color colour = p.color;
    if (p.over) {
        // Two slow flashes, then the snake dims: the game is over before the card says so.
        // With less motion asked for, the snake dims at once: a steady mark, no flashing.
        const bool flashOn = sinceDeath < kFlashSeconds && static_cast<int>(sinceDeath / 0.2) % 2 == 0 &&
                             !switchOn(engine(), Switch::ReduceMotion);
        colour = flashOn ? mix(colour, {1, 1, 1, 1}, 0.65f) : mix(colour, {0.1f, 0.1f, 0.12f, 1}, 0.55f);
    }

    // Only a wrapping board clips the snake, to its two edges; elsewhere a head pressed
    // against the edge it tried to leave by stays whole in sight.
    const engine::Rect clip = boardRect(p);
    if (p.wraps) d.setClip(&clip);
    const auto hs = heads(p);
    if (p.over) {
        // A white halo with a dark rim under the head where it met its end: it stands out on
        // the red of a deadly edge, on the board and on a snake of any colour.
        for (const auto& h : hs) {
            d.fillCircle(toCanvas(p, h.at), cellPx * 0.82f, {0, 0, 0, 0.7f});
            d.fillCircle(toCanvas(p, h.at), cellPx * 0.72f, {1, 1, 1, 1});
        }
    }
    const Outline outline = outlineFor(colour);
    const engine::Color rim = outline.rim;
    // The band's points on the canvas, once for its three layers.
    const auto pieces = bandPieces();
    std::vector<std::vector<engine::Vec2f>> onCanvas(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        onCanvas[i].reserve(pieces[i].size());
        for (const auto& q : pieces[i]) onCanvas[i].push_back(toCanvas(p, q));
    }
    for (const auto& [width, shade] : {std::pair{kBandWidth + kHaloWidth, outline.halo}, std::pair{kBandWidth, rim},
                                       std::pair{kBandWidth * 0.72f, colour}}) {
        for (const auto& px : onCanvas) {
            const float half = cellPx * width / 2;
            for (std::size_t i = 0; i + 1 < px.size(); ++i) engine::fillSegment(d, px[i], px[i + 1], 2 * half, shade);
            // Round joints and round ends, one circle a point.
            for (const auto& q : px) d.fillCircle(q, half, shade);
        }
    }
    for (const auto& h : hs) {
        const engine::Vec2f c = toCanvas(p, h.at);
        const float r = cellPx * kHeadRadius;
        d.fillCircle(c, r + cellPx * kHaloWidth / 2, outline.halo);
        d.fillCircle(c, r, rim);
        d.fillCircle(c, r * 0.84f, colour);
        if (p.over)
            drawDeadEyes(d, c, h.facing, r);
        else
            engine().pictures().draw(d, eyesPicture(h.facing), {c.x - r * 1.1f, c.y - r * 1.1f, 2.2f * r, 2.2f * r},
                                     {1, 1, 1, 1});
    }
    if (p.wraps) d.setClip(nullptr);
    drawEffects(d, p);
}

void SnakeView::drawEffects(engine::Drawer& d, const SnakePose& p) const {
    const float cellPx = toCanvas(p, {1, 0}).x - toCanvas(p, {0, 0}).x;
    for (const auto& pop : pops_) drawPop(d, p, pop, cellPx);
}

void SnakeView::drawPop(engine::Drawer& d, const SnakePose& p, const Pop& pop, float cellPx) const {
    const double since = engine().clock.realTime - pop.at;
    const engine::Vec2f c = toCanvas(p, cellf(pop.cell));
    // Sparks fly out of the eaten cell and fade; the rainbow fruit's are twice as many, in its
    // own colours, and fly twice as far for longer. With less motion asked for, they stand
    // still as a ring around the cell for as long, and what it was worth does not rise.
    const bool still = switchOn(engine(), Switch::ReduceMotion);
    const double seconds = pop.rainbow ? kRainbowPopSeconds : kPopSeconds;
    if (since < seconds) {
        const float e = still ? 0.4f : static_cast<float>(since / seconds);
        const int sparks = pop.rainbow ? 16 : 8;
        const engine::Color spark = mix(p.color, {1, 1, 1, 1}, 0.5f);
        for (int i = 0; i < sparks; ++i) {
            const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(sparks) + 0.39f;
            const float dist = cellPx * (0.5f + (pop.rainbow ? 1.8f : 0.9f) * e);
            const engine::Color col = pop.rainbow ? kRainbowColours[i % std::size(kRainbowColours)] : spark;
            const float size = cellPx * (pop.rainbow ? 0.2f : 0.15f) * (1 - e * 0.5f);
            d.fillCircle({c.x + std::cos(a) * dist, c.y + std::sin(a) * dist}, size,
                         {col.r, col.g, col.b, still ? 0.85f : 1 - e});
        }
    }
    // What it was worth rises from its cell and fades over the last part of its time.
    if (since < kPointsSeconds && pop.points > 0) {
        const float e = static_cast<float>(since / kPointsSeconds);
        const float alpha = std::clamp((1 - e) / 0.4f, 0.0f, 1.0f);
        const float size = cellPx * (pop.rainbow ? 1.0f : 0.75f);
        const engine::Vec2f at{c.x, c.y - cellPx * (0.3f + (still ? 0.5f : 1.2f * e))};
        std::string text(1, '+');
        text += std::to_string(pop.points);
        d.drawText(text, {at.x + size * 0.06f, at.y + size * 0.06f}, size, {0, 0, 0, 0.6f * alpha},
                   engine::Align::Center, true);
        const engine::Color ink = pop.rainbow ? engine::Color{1, 0.92f, 0.3f, alpha} : engine::Color{1, 1, 1, alpha};
        d.drawText(text, at, size, ink, engine::Align::Center, true);
    }
}

void registerSnakeView(engine::BehaviourRegistry& registry) {
    registry.add("SnakeView", [] { return std::make_unique<SnakeView>(); });
}

}  // namespace game
