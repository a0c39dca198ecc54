#include "game/replay/race_view.h"

#include <algorithm>
#include <cmath>

#include "engine/drawer.h"
#include "engine/fields.h"
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"
#include "game/settings/switches.h"

namespace game {

namespace {

// The pace's colours on the score bar, each over 4.5:1 against it; the sign says the same,
// so the marker never rests on colour alone.
constexpr engine::Color kAhead{0.36f, 0.86f, 0.52f, 1};
constexpr engine::Color kBehind{1, 0.55f, 0.48f, 1};
constexpr engine::Color kLevel{0.95f, 0.96f, 0.98f, 1};

// Always inlined: in the size-optimised browser build a call passes these small structs through
// memory, which costs more than the sums themselves.
[[gnu::always_inline]] inline float along(Vec2f p, Vec2i d) {
    return p.x * static_cast<float>(d.x) + p.y * static_cast<float>(d.y);
}
[[gnu::always_inline]] inline Vec2f plus(Vec2f p, Vec2i d, float k) {
    return {p.x + k * static_cast<float>(d.x), p.y + k * static_cast<float>(d.y)};
}
[[gnu::always_inline]] inline Vec2f cellf(Vec2i c) { return {static_cast<float>(c.x), static_cast<float>(c.y)}; }

// The way from cell a to its neighbour b: a step, or a wrap over the board's edge.
struct Link {
    Vec2i d;
    bool wraps;
};
Link linkOf(Vec2i a, Vec2i b) {
    const Vec2i delta{b.x - a.x, b.y - a.y};
    if (std::abs(delta.x) + std::abs(delta.y) == 1) return {delta, false};
    if (delta.x != 0) return {{delta.x > 0 ? -1 : 1, 0}, true};
    return {{0, delta.y > 0 ? -1 : 1}, true};
}

// The band's centre line: runs of points, each run one stretch of the band with an end at each
// side (a wrap starts a new one). Points that add nothing (a step of no length, a straight one
// going on) are left out, so a run's corners are the band's.
void addPoint(std::vector<Vec2f>& run, Vec2f p) {
    if (!run.empty() && run.back() == p) return;
    if (run.size() >= 2) {
        const Vec2f a = run[run.size() - 2], b = run.back();
        const bool straight = (a.x == b.x && b.x == p.x) || (a.y == b.y && b.y == p.y);
        if (straight) {
            run.back() = p;
            return;
        }
    }
    run.push_back(p);
}

// Unit steps on the canvas's axes, as whole numbers.
struct Axis {
    int x, y;
};
Axis axisOf(Vec2f from, Vec2f to) {
    if (from.x != to.x) return {to.x > from.x ? 1 : -1, 0};
    return {0, to.y > from.y ? 1 : -1};
}

// Lays one run of the band down as pieces of which no two share a pixel, so that a translucent
// band has one even tone: straight pieces between the corners, and round ones (a disc cut to a
// quarter or a half) for the outside of each corner and for both ends. At a corner the way in
// keeps the whole width up to the corner's middle; the way out takes its outer half from there
// and its inner half from a half-width on, where the way in's piece ends.
class BandPainter {
public:
    BandPainter(engine::Drawer& d, float r, engine::Color c) : d_(d), r_(r), c_(c) {}

    void paint(const std::vector<Vec2f>& q) {
        if (q.empty()) return;
        if (q.size() == 1) {
            const Axis x{1, 0}, y{0, 1};
            disc(q[0], x, -r_, r_, y, -r_, r_);
            return;
        }
        const std::size_t m = q.size() - 1;
        Axis inner{0, 0};  // across the current piece, towards the inside of the corner it leaves
        for (std::size_t k = 0; k < m; ++k) {
            const Axis u = axisOf(q[k], q[k + 1]);
            const float len = std::abs(q[k + 1].x - q[k].x) + std::abs(q[k + 1].y - q[k].y);
            if (k == 0) {
                box(q[0], u, 0, len, {u.y, u.x}, -r_, r_);
                // The tail's end: a half disc behind the first point. Before a corner it is cut at
                // the way out's side: a tail shorter than a half-width leaves a corner of the way
                // out's inner half that the way in's piece does not reach.
                if (m == 1) {
                    disc(q[0], u, -r_, 0, {u.y, u.x}, -r_, r_);
                    continue;
                }
                const Axis out = axisOf(q[1], q[2]);
                disc(q[0], u, -r_, 0, out, -r_, 0);
                disc(q[0], u, -r_, std::min(0.0f, len - r_), out, 0, r_);
                box(q[0], u, len - r_, 0, out, 0, r_);
            } else {
                const Axis v = axisOf(q[k - 1], q[k]);
                // The outer half goes on from the corner's middle, the inner from a half-width on.
                box(q[k], u, 0, len, v, 0, r_);
                inner = {-v.x, -v.y};
                box(q[k], u, r_, len, inner, 0, r_);
                // The outside of the corner: a quarter disc behind the middle, beyond the way in.
                disc(q[k], u, -r_, 0, v, 0, r_);
            }
        }
        // The head's end: a half disc beyond the last point. After a corner whose way out is still
        // shorter than a half-width, its inner half begins where the way in's piece ends.
        const Axis u = axisOf(q[m - 1], q[m]);
        const float len = std::abs(q[m].x - q[m - 1].x) + std::abs(q[m].y - q[m - 1].y);
        if (m == 1) {
            disc(q[m], u, 0, r_, {u.y, u.x}, -r_, r_);
            return;
        }
        const Axis outer{-inner.x, -inner.y};
        disc(q[m], u, 0, r_, outer, 0, r_);
        disc(q[m], u, std::max(0.0f, r_ - len), r_, inner, 0, r_);
    }

private:
    // The canvas rectangle from t0 to t1 along `u` and from s0 to s1 along `w`, about `o`.
    static engine::Rect area(Vec2f o, Axis u, float t0, float t1, Axis w, float s0, float s1) {
        const float xa = o.x + u.x * t0 + w.x * s0, xb = o.x + u.x * t1 + w.x * s1;
        const float ya = o.y + u.y * t0 + w.y * s0, yb = o.y + u.y * t1 + w.y * s1;
        return {std::min(xa, xb), std::min(ya, yb), std::abs(xb - xa), std::abs(yb - ya)};
    }
    void box(Vec2f o, Axis u, float t0, float t1, Axis w, float s0, float s1) {
        if (t1 - t0 <= 0 || s1 - s0 <= 0) return;
        d_.fillRect(area(o, u, t0, t1, w, s0, s1), c_);
    }
    // The disc of the band's half-width about `o`, cut to that rectangle, as strips of whole
    // canvas pixels, rows of the same width drawn as one. Strips, not a clipped circle: a drawer
    // rounds a clip outwards to its own pixels but places a rectangle's edges on the pixel they
    // fall in, so only rectangles meet without a pixel drawn twice, at any scale.
    void disc(Vec2f o, Axis u, float t0, float t1, Axis w, float s0, float s1) {
        if (t1 - t0 <= 0 || s1 - s0 <= 0) return;
        const engine::Rect cut = area(o, u, t0, t1, w, s0, s1);
        float from = cut.y, x0 = 0, x1 = 0;
        auto flush = [&](float to) {
            if (to > from && x1 > x0) d_.fillRect({x0, from, x1 - x0, to - from}, c_);
        };
        for (float y = cut.y; y < cut.y + cut.h; ++y) {
            const float dy = y + 0.5f - o.y;
            const float half = std::abs(dy) < r_ ? std::round(std::sqrt(r_ * r_ - dy * dy)) : 0;
            const float a = std::max(cut.x, o.x - half), b = std::min(cut.x + cut.w, o.x + half);
            if (a == x0 && b == x1) continue;
            flush(y);
            from = y;
            x0 = a;
            x1 = b;
        }
        flush(cut.y + cut.h);
    }

    engine::Drawer& d_;
    float r_;
    engine::Color c_;
};

}  // namespace

std::string paceText(int points) {
    std::string text(points > 0 ? 1 : 0, '+');
    text += std::to_string(points);
    text += " VS BEST";
    return text;
}

void RaceView::describe(engine::Fields& f) {
    f.field("snake", snake);
    f.optional("pace", pace);
}

void RaceView::start() {
    map_ = snake ? snake->getBehaviour<MapController>() : nullptr;
    startedAt_ = engine().clock.gameTime;
    gameState(engine()).replay.pace.reset();
    if (pace) pace->setActive(false);
}

void RaceView::begin() {
    // Once every behaviour has started: the map knows by then whether it plays a replay back.
    begun_ = true;
    auto& e = engine();
    if (!map_ || map_->playingBack() || !switchOn(e, Switch::Ghost)) return;
    // The best run as it stood when the map started: a record this game sets is raced next time.
    if (const auto& best = map_->bestRunAtStart()) race_ = replay::raceFor(gameState(e).replay, *best);
}

double RaceView::seconds() const { return engine().clock.gameTime - startedAt_; }

std::size_t RaceView::stepsNow() const { return race_ ? race_->stepsBy(seconds()) : 0; }

bool RaceView::ghostShown() const {
    // The ghost goes with its run's last step: it has nowhere further to glide.
    return race_ && stepsNow() < race_->steps();
}

void RaceView::update() {
    if (!begun_) begin();
    showPace();
}

void RaceView::showPace() {
    auto& rs = gameState(engine()).replay;
    if (!race_) {
        rs.pace.reset();
        return;
    }
    // The score beside the marker is the one the last frame's steps left (its label is written
    // before this frame's steps), so the run is taken at that frame's time too.
    const int points = map_->score() - race_->scoreAfter(race_->stepsBy(lastSeconds_));
    lastSeconds_ = seconds();
    rs.pace = points;
    if (paceShown_ && points == shownPace_) return;
    paceShown_ = true;
    shownPace_ = points;
    if (!pace) return;
    pace->setActive(true);
    if (pace->visual) {
        pace->visual->text = paceText(points);
        pace->visual->textColor = points > 0 ? kAhead : points < 0 ? kBehind : kLevel;
    }
}

const std::vector<Vec2i>& RaceView::ghostCells(std::size_t n) const {
    if (cellsFor_ != n) {
        cells_ = race_->cellsAfter(n);
        cellsFor_ = n;
    }
    return cells_;
}

float RaceView::glide(std::size_t n) const {
    // How far the run's next step has come, in the run's own time.
    const double from = n == 0 ? 0 : race_->step(n - 1).at, to = race_->step(n).at;
    return static_cast<float>(std::clamp((seconds() - from) / std::max(to - from, 1e-6), 0.0, 1.0));
}

RaceView::Ghost RaceView::ghost() const {
    Ghost out;
    if (!ghostShown()) return out;
    const std::size_t n = stepsNow();
    const auto& c = ghostCells(n);
    if (c.empty()) return out;
    const float f = glide(n);
    const Vec2i heading = race_->headingOf(n);
    const bool tailMoves = race_->step(n).length <= c.size();
    const SnakePose pose = map_->pose();
    const Vec2i g = pose.board->gridBounds;

    // Over a wrapping edge a run ends a half-width past the board's edge, where the board's clip
    // cuts its round end away: the band seems to go on over the edge.
    const float h = kBandWidth / 2;
    auto& runs = out.runs;
    runs.emplace_back();
    // The tail glides out of its cell towards the next, unless the coming step grows the run.
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        const Link l = linkOf(c[i], c[i + 1]);
        const Vec2f a = i == 0 ? plus(cellf(c[0]), l.d, tailMoves ? f : 0) : cellf(c[i]);
        if (i == 0) addPoint(runs.back(), a);
        if (!l.wraps) {
            addPoint(runs.back(), cellf(c[i + 1]));
            continue;
        }
        // Over the edge: up to it on this side, on from it on the other; a tail part way over
        // shows on the other side only once it has crossed, and no longer on this one.
        if (i == 0 && along(a, l.d) >= along(plus(cellf(c[0]), l.d, 0.5f), l.d))
            runs.back().clear();
        else
            addPoint(runs.back(), plus(cellf(c[i]), l.d, 0.5f + h));
        Vec2f entry = plus(cellf(c[i + 1]), l.d, -0.5f - h);
        if (i == 0) {
            const Vec2f crossed = plus(cellf(c[1]), l.d, -(1 - (tailMoves ? f : 0)));
            if (along(crossed, l.d) > along(plus(cellf(c[1]), l.d, -0.5f), l.d)) entry = crossed;
        }
        runs.emplace_back();
        addPoint(runs.back(), entry);
        addPoint(runs.back(), cellf(c[i + 1]));
    }
    // The head glides towards where the run's next step goes; over a wrapping edge it comes
    // in at the other side as it goes out at this one.
    const Vec2i headCell = c.back();
    Vec2i beyond{headCell.x + heading.x, headCell.y + heading.y};
    const bool wrapsNext = pose.wraps && !(beyond.x >= 0 && beyond.x < g.x && beyond.y >= 0 && beyond.y < g.y);
    const Vec2i shift{-heading.x * pose.wrapBy, -heading.y * pose.wrapBy};
    if (wrapsNext) beyond = {beyond.x + shift.x, beyond.y + shift.y};
    // A head coming across into the cell the tail is leaving waits at its edge until the tail's
    // end has cleared the way, so that the two ends never lie one over the other.
    float headF = f;
    if (c.size() > 1 && tailMoves && beyond.x == c[0].x && beyond.y == c[0].y &&
        along(cellf(heading), linkOf(c[0], c[1]).d) == 0 && f < 2 * h)
        headF = std::min(f, 1 - 2 * h);
    const Vec2f head = plus(cellf(headCell), heading, headF);
    const Vec2f entry = plus(cellf(beyond), heading, -0.5f);
    const Vec2f tip{head.x + static_cast<float>(shift.x), head.y + static_cast<float>(shift.y)};
    // A ghost of one cell is its head alone.
    addPoint(runs.back(), head);
    if (wrapsNext && along(tip, heading) > along(entry, heading)) {
        runs.emplace_back();
        addPoint(runs.back(), plus(entry, heading, -h));
        addPoint(runs.back(), tip);
    }
    std::erase_if(runs, [](const std::vector<Vec2f>& r) { return r.empty(); });

    // Two eyes where the head is going: a snake, not a bar of wall. Over a wrapping edge they
    // cross with the head's middle.
    Vec2f eyes = plus(cellf(headCell), heading, f);
    if (pose.wraps && f > 0.5f &&
        (eyes.x > static_cast<float>(g.x) - 0.5f || eyes.x < -0.5f || eyes.y > static_cast<float>(g.y) - 0.5f ||
         eyes.y < -0.5f))
        eyes = plus(eyes, heading, -static_cast<float>(pose.wrapBy));
    const Vec2i side{heading.y, heading.x};
    eyes = plus(eyes, heading, 0.08f);
    out.eyes[0] = plus(eyes, side, -0.14f);
    out.eyes[1] = plus(eyes, side, 0.14f);
    return out;
}

void RaceView::draw(engine::Drawer& d) const {
    const auto shape = ghost();
    if (shape.runs.empty()) return;
    const SnakePose pose = map_->pose();
    const Board& b = *pose.board;
    if (b.gridBounds.x <= 0) return;
    const auto& camera = engine().scene().camera;
    auto toCanvas = [&](Vec2f cell) { return cellToCanvas(camera, b, cell); };
    // Every edge on a whole canvas pixel: pieces that meet share a pixel edge, so no seam of
    // double tone or of none shows where one ends and the next begins. Whole canvas pixels
    // rather than the drawer's own, which a recorded frame does not know: the picture is the
    // same whichever way the frame reaches the screen.
    auto snapped = [&](Vec2f cell) {
        const auto p = toCanvas(cell);
        return Vec2f{std::round(p.x), std::round(p.y)};
    };
    const float cellPx = toCanvas({1, 0}).x - toCanvas({0, 0}).x;
    const float r = std::max(1.0f, std::round(cellPx * kBandWidth / 2));
    // A wrapping board shows the ghost only on itself, as it does the snake.
    const Vec2f g{static_cast<float>(b.gridBounds.x), static_cast<float>(b.gridBounds.y)};
    const Vec2f lo = snapped({-0.5f, -0.5f}), hi = snapped({g.x - 0.5f, g.y - 0.5f});
    const engine::Rect clip{std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::abs(hi.x - lo.x), std::abs(hi.y - lo.y)};
    if (pose.wraps) d.setClip(&clip);
    BandPainter paint(d, r, kGhostColour);
    std::vector<Vec2f> onCanvas;
    for (const auto& run : shape.runs) {
        onCanvas.clear();
        for (const Vec2f p : run) addPoint(onCanvas, snapped(p));
        paint.paint(onCanvas);
    }
    for (const Vec2f eye : shape.eyes) d.fillCircle(toCanvas(eye), cellPx * 0.07f, kGhostEyes);
    if (pose.wraps) d.setClip(nullptr);
}

#if SNAKE_TRACE
void RaceView::trace(nlohmann::json& frame) const {
    if (!race_) return;
    nlohmann::json r;
    r["pace"] = shownPace_;
    r["paceText"] = pace && pace->visual ? pace->visual->text : "";
    const std::size_t n = stepsNow();
    r["ghostSteps"] = n;
    if (ghostShown()) {
        const auto cells = race_->cellsAfter(n);
        // The band's centre line as drawn, in cells: what its round ends and corners are round about.
        nlohmann::json band = nlohmann::json::array();
        for (const auto& run : ghost().runs) {
            nlohmann::json points = nlohmann::json::array();
            for (const Vec2f p : run) points.push_back({p.x, p.y});
            band.push_back(std::move(points));
        }
        r["ghost"] = {{"head", traceCell(cells.back())}, {"cells", traceCells(cells)}, {"band", std::move(band)}};
    } else {
        r["ghost"] = nullptr;
    }
    r["runSteps"] = race_->steps();
    frame["race"] = std::move(r);
}
#endif

void registerRaceView(engine::BehaviourRegistry& registry) {
    registry.add("RaceView", [] { return std::make_unique<RaceView>(); });
}

}  // namespace game
