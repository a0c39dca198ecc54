#include "game/replay/race_view.h"

#include <algorithm>
#include <cmath>

#include "engine/drawer.h"
#include "engine/fields.h"
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"
#include "game/menus/switches.h"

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

// The band's centre line is laid down as straight strokes along `d`, each from `a` to `b`; a
// `first` stroke starts the band or starts again after a wrap, and so has its own end cap at `a`.
// Every other stroke begins just past the corner the one before it covers. Straight strokes
// between the tail's and the head's are one piece: fewer calls, and what moves each frame (the
// two ends) stays apart from what holds still.
class Band {
public:
    explicit Band(std::vector<RaceView::Piece>& out) : out_(out) {}
    // `last`: the head's end, which keeps a piece of its own.
    [[gnu::always_inline]] void add(Vec2f a, Vec2f b, Vec2i d, bool first, bool last = false) {
        if (!first && !last && strokes_ > 1 && held_.d.x == d.x && held_.d.y == d.y &&
            along(held_.b, d) == along(a, d)) {
            held_.b = b;
            return;
        }
        finish();
        held_ = {a, b, d, first};
        ++strokes_;
    }
    // Lays down the stroke held back for joining.
    void finish() {
        if (strokes_ == laid_) return;
        laid_ = strokes_;
        const float h = RaceView::kBandWidth / 2;
        const Vec2i d = held_.d;
        const Vec2f near = plus(held_.a, d, held_.first ? -h : h), far = plus(held_.b, d, h);
        if (along(far, d) - along(near, d) <= 1e-4f) return;
        const Vec2i side{d.y, d.x};  // across the stroke, either way
        out_.push_back({plus(near, side, -h), plus(far, side, h)});
    }

private:
    struct Stroke {
        Vec2f a, b;
        Vec2i d;
        bool first;
    };
    std::vector<RaceView::Piece>& out_;
    Stroke held_{};
    int strokes_ = 0, laid_ = 0;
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
    if (!map_ || map_->playingBack() || !switchOn(e.store(), Switch::Ghost)) return;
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

    Band band(out.pieces);
    // The tail glides out of its cell towards the next, unless the coming step grows the run.
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        const Link l = linkOf(c[i], c[i + 1]);
        const Vec2f a = i == 0 ? plus(cellf(c[0]), l.d, tailMoves ? f : 0) : cellf(c[i]);
        if (!l.wraps) {
            band.add(a, cellf(c[i + 1]), l.d, i == 0);
            continue;
        }
        // Over the edge: up to it on this side, on from it on the other; a tail part way over
        // shows on the other side only once it has crossed.
        band.add(a, plus(cellf(c[i]), l.d, 0.5f), l.d, i == 0);
        Vec2f entry = plus(cellf(c[i + 1]), l.d, -0.5f);
        if (i == 0) {
            const Vec2f crossed = plus(cellf(c[1]), l.d, -(1 - (tailMoves ? f : 0)));
            if (along(crossed, l.d) > along(entry, l.d)) entry = crossed;
        }
        band.add(entry, cellf(c[i + 1]), l.d, true);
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
    const float h = kBandWidth / 2;
    float headF = f;
    if (c.size() > 1 && tailMoves && beyond.x == c[0].x && beyond.y == c[0].y &&
        along(cellf(heading), linkOf(c[0], c[1]).d) == 0 && f < 2 * h)
        headF = std::min(f, 1 - 2 * h);
    const Vec2f head = plus(cellf(headCell), heading, headF);
    const Vec2f entry = plus(cellf(beyond), heading, -0.5f);
    const Vec2f tip{head.x + static_cast<float>(shift.x), head.y + static_cast<float>(shift.y)};
    const bool tipShows = wrapsNext && along(tip, heading) > along(entry, heading);
    band.add(c.size() == 1 ? head : cellf(headCell), head, heading, c.size() == 1, !tipShows);
    if (tipShows) band.add(entry, tip, heading, true, true);
    band.finish();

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
    if (shape.pieces.empty()) return;
    const SnakePose pose = map_->pose();
    const Board& b = *pose.board;
    if (b.gridBounds.x <= 0) return;
    const Vec2f origin = b.worldPoint({0, 0});
    const float spacing = b.gridBounds.x > 1 ? b.worldPoint({1, 0}).x - origin.x : 1.0f;
    const auto& camera = engine().scene().camera;
    auto toCanvas = [&](Vec2f cell) {
        return camera.toCanvas({origin.x + cell.x * spacing, origin.y + cell.y * spacing, 0});
    };
    // Edges on whole canvas pixels: two pieces that meet share a pixel edge, so no seam of
    // double tone shows where one ends and the next begins. Whole canvas pixels rather than the
    // drawer's own, which a recorded frame does not know: the picture is the same whichever way
    // the frame reaches the screen.
    auto snap = [](float v) { return std::round(v); };
    auto rectOf = [&](Vec2f p, Vec2f q) {
        const auto a = toCanvas(p), z = toCanvas(q);
        const float x0 = snap(std::min(a.x, z.x)), y0 = snap(std::min(a.y, z.y));
        return engine::Rect{x0, y0, snap(std::max(a.x, z.x)) - x0, snap(std::max(a.y, z.y)) - y0};
    };
    // A wrapping board shows the ghost only on itself, as it does the snake.
    const Vec2f g{static_cast<float>(b.gridBounds.x), static_cast<float>(b.gridBounds.y)};
    const engine::Rect clip = rectOf({-0.5f, -0.5f}, {g.x - 0.5f, g.y - 0.5f});
    if (pose.wraps) d.setClip(&clip);
    for (const auto& piece : shape.pieces) d.fillRect(rectOf(piece.from, piece.to), kGhostColour);
    const float cellPx = toCanvas({1, 0}).x - toCanvas({0, 0}).x;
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
        r["ghost"] = {{"head", traceCell(cells.back())}, {"cells", traceCells(cells)}};
    } else {
        r["ghost"] = nullptr;
    }
    r["runSteps"] = race_->steps();
    frame["race"] = std::move(r);
}
#endif

void registerRaceView() {
    engine::BehaviourRegistry::instance().add("RaceView", [] { return std::make_unique<RaceView>(); });
}

}  // namespace game
