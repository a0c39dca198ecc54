#include "game/gameplay/play_flow.h"

#include <algorithm>
#include <cmath>

#include "engine/fields.h"
#include "game/gameplay/snake_body.h"
#include "game/scene_exit.h"

namespace game {

namespace {

// How far from the head's middle, in cells, the ring that marks it over the countdown and the
// chevron beyond it reach, with a little room.
constexpr float kMarkReach = 2.5f;

// Where the countdown's disc of `radius` canvas pixels stands clear of the head's mark: the
// board's middle, or else the first of the places above, below and beside it that is clear
// (the farthest from the head when none is).
engine::Vec2f clearOfTheHead(engine::Rect board, engine::Vec2f head, float cellPx, float radius) {
    const engine::Vec2f mid{board.x + board.w / 2, board.y + board.h / 2};
    const float dy = std::max(0.0f, board.h / 2 - radius), dx = std::max(0.0f, board.w / 2 - radius);
    const engine::Vec2f places[] = {
        mid, {mid.x, mid.y + dy}, {mid.x, mid.y - dy}, {mid.x - dx, mid.y}, {mid.x + dx, mid.y}};
    const float needed = radius + kMarkReach * cellPx;
    engine::Vec2f best = mid;
    float bestGap = -1;
    for (const auto& p : places) {
        const float gap = std::hypot(p.x - head.x, p.y - head.y);
        if (gap >= needed) return p;
        if (gap > bestGap) {
            best = p;
            bestGap = gap;
        }
    }
    return best;
}

void show(engine::GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

// The states whose sequences carry on from one to the other. A fade that ends while an earlier
// fade's countdown runs still makes its own countdown, and the deaths of one step each open
// the panel: only leaving such a stretch cancels what it started.
enum class Stretch { None, Resuming, Over, Leaving };

Stretch stretchOf(FlowState s) {
    switch (s) {
        case FlowState::Fading:
        case FlowState::CountingDown:
            return Stretch::Resuming;
        case FlowState::Over:
            return Stretch::Over;
        case FlowState::Leaving:
            return Stretch::Leaving;
        default:
            return Stretch::None;
    }
}

}  // namespace

const char* flowStateName(FlowState s) {
    switch (s) {
        case FlowState::WaitingForFirstMove:
            return "waitingForFirstMove";
        case FlowState::Playing:
            return "playing";
        case FlowState::Paused:
            return "paused";
        case FlowState::SetAside:
            return "setAside";
        case FlowState::Fading:
            return "fading";
        case FlowState::CountingDown:
            return "countingDown";
        case FlowState::Over:
            return "over";
        case FlowState::Leaving:
            return "leaving";
    }
    return "";
}

void PlayFlow::describe(engine::Fields& f) {
    f.field("gameOverScene", gameOverScene);
    f.field("blackPanel", blackPanel);
    f.prefab("countDown", countDown, f.tagged("Canvas"));
    f.field("madeByBrenk", madeByBrenk);
    f.field("pausedMenu", pausedMenu);
    f.field("pauseButton", pauseButton);
    f.optional("startHint", startHint);
}

void PlayFlow::begin(DeathEffects death, bool waitForFirstMove) {
    death_ = std::move(death);
    // A game opens on the bare board: no game-over, fade or pause overlay.
    show(gameOverScene, false);
    show(blackPanel, false);
    show(madeByBrenk, true);
    show(pausedMenu, false);
    show(pauseButton, true);
    engine().setTimeScale(waitForFirstMove ? 0 : 1);
    enter(waitForFirstMove ? FlowState::WaitingForFirstMove : FlowState::Playing);
}

void PlayFlow::enter(FlowState s) {
    if (stretchOf(s) != stretchOf(state_)) cancelRunning();
    state_ = s;
    show(startHint, s == FlowState::WaitingForFirstMove);
}

void PlayFlow::run(engine::Task task) {
    if (const auto id = owner_.startTask(std::move(task))) running_.push_back(id);
}

void PlayFlow::cancelRunning() {
    for (const auto id : running_) owner_.cancelTask(id);
    running_.clear();
}

void PlayFlow::showPauseButton(bool shown) { show(pauseButton, shown); }

void PlayFlow::firstMove() {
    if (state_ != FlowState::WaitingForFirstMove) return;
    engine().setTimeScale(1);
    enter(FlowState::Playing);
}

void PlayFlow::showPaused() {
    show(madeByBrenk, true);
    show(pausedMenu, true);
    engine().setTimeScale(0);
}

void PlayFlow::pause() {
    switch (state_) {
        case FlowState::Playing:
        case FlowState::WaitingForFirstMove:
            showPaused();
            enter(FlowState::Paused);
            return;
        case FlowState::Paused:
        case FlowState::SetAside:
        case FlowState::Fading:
            // Everything it shows is shown already: a pause during the fade leaves no trace, and
            // the fade's end hides the menu again.
            showPaused();
            return;
        case FlowState::CountingDown:
            // The pause button is hidden while counting down; a pause that comes anyway stops
            // the countdown as leaving does.
            playerLeft();
            return;
        case FlowState::Over:
        case FlowState::Leaving:
            return;
    }
}

void PlayFlow::resume() {
    switch (state_) {
        case FlowState::Paused:
        case FlowState::SetAside:
        case FlowState::Fading:
        case FlowState::CountingDown:
            // A second RESUME during a fade or a countdown runs a second one beside the first;
            // the first to end brings play back and ends the others.
            if (v_.resumeFade) {
                if (stretchOf(state_) != Stretch::Resuming) enter(FlowState::Fading);
                run(resumeFade());
                show(blackPanel, true);
            } else {
                startCountdown();
            }
            return;
        default:
            return;
    }
}

engine::Task PlayFlow::resumeFade() {
    co_await engine::waitReal(1);
    startCountdown();
}

void PlayFlow::startCountdown() {
    makeCountdownCopy();
    show(pauseButton, false);
    show(pausedMenu, false);
    show(blackPanel, false);
    enter(FlowState::CountingDown);
    run(countdown());
}

void PlayFlow::makeCountdownCopy() {
    // Each copy is made from the last one, as a child of the canvas in the middle of the board's
    // part of the screen (all of it in portrait).
    auto* canvas = engine().findWithTag("Canvas");
    if (!canvas || !countDown) return;
    engine::Rect board = engine().screenLayout().board;
    engine::Vec2f place{board.x + board.w / 2, board.y + board.h / 2};
    // Clear of the ring and chevron that mark the snake's head meanwhile, on the board itself.
    if (const auto* source = dynamic_cast<const SnakePoseSource*>(&owner_)) {
        const SnakePose p = source->pose();
        if (p.board && p.cells && !p.cells->empty() && p.board->gridBounds.x > 1) {
            const auto& cam = engine().scene().camera;
            const Board& b = *p.board;
            const Vec2f w0 = b.worldPoint({0, 0}), w1 = b.worldPoint({1, 0});
            const engine::Vec2f c0 = cam.toCanvas({w0.x, w0.y, 0});
            const float cellPx = cam.toCanvas({w1.x, w1.y, 0}).x - c0.x;
            const Vec2i g = b.gridBounds;
            board = {c0.x - cellPx / 2, c0.y - (static_cast<float>(g.y) - 0.5f) * cellPx,
                     static_cast<float>(g.x) * cellPx, static_cast<float>(g.y) * cellPx};
            const Vec2i h = p.cells->back();
            const engine::Vec2f head{c0.x + static_cast<float>(h.x) * cellPx, c0.y - static_cast<float>(h.y) * cellPx};
            const float radius = countDown->visual ? countDown->visual->size.x * countDown->lossyScale().x / 2 : 0;
            place = clearOfTheHead(board, head, cellPx, radius);
        }
    }
    const engine::Vec3f at{std::floor(place.x), std::floor(place.y), v_.countdownZ};
    countDown = engine().instantiate(*countDown, at, canvas);
    countdownCopies_.push_back(countDown);
}

engine::Task PlayFlow::countdown() {
    co_await engine::waitReal(3);
    engine().setTimeScale(1);
    show(pauseButton, true);
    enter(FlowState::Playing);
}

void PlayFlow::gameOver(bool boardCleared) {
    // The scene is going; nothing more happens in it.
    if (state_ == FlowState::Leaving) return;
    if (state_ == FlowState::Over) {
        secondDeathInTheSameStep();
        return;
    }
    if (boardCleared)
        if (auto* title = cardTitleObject(); title && title->visual) title->visual->text = "BOARD CLEARED";
    runDeathEffects();
    ended_ = true;
    enter(FlowState::Over);
    run(gameOverPanelDelay());
    engine().setTimeScale(0);
    // A dead snake must not be paused and resumed back into play.
    show(pauseButton, false);
}

engine::GameObject* PlayFlow::cardTitleObject() const {
    std::function<engine::GameObject*(engine::GameObject&)> find = [&](engine::GameObject& o) -> engine::GameObject* {
        if (o.name == "gameOverTitle") return &o;
        for (const auto& c : o.children())
            if (auto* found = find(*c)) return found;
        return nullptr;
    };
    return gameOverScene ? find(*gameOverScene) : nullptr;
}

const std::string* PlayFlow::cardTitle() const {
    const auto* title = cardTitleObject();
    return title && title->visual ? &title->visual->text : nullptr;
}

void PlayFlow::secondDeathInTheSameStep() {
    // One step can die twice: a corner of Hard is two deadly edges at once. The rules give every
    // death its effects, so the interstitial is drawn for again, the sound starts again (the
    // second start restarts it) and a second panel delay runs, ending with the same result.
    // Only the state is entered once.
    runDeathEffects();
    run(gameOverPanelDelay());
}

void PlayFlow::runDeathEffects() {
    if (death_.offerInterstitial) death_.offerInterstitial();
    if (death_.playSound) death_.playSound();
}

engine::Task PlayFlow::gameOverPanelDelay() {
    co_await engine::waitReal(1);
    show(madeByBrenk, false);
    show(gameOverScene, true);
}

void PlayFlow::restart() { leave(v_.restartScene, false); }

void PlayFlow::mainMenu() { leave("NewMainMenu", true); }

void PlayFlow::goTo(const std::string& scene) { leave(scene, true); }

void PlayFlow::leave(const std::string& scene, bool timeScaleBackToOne) {
    // A second press during the wait changes nothing: the first exit's wait ends first.
    if (state_ == FlowState::Leaving) return;
    enter(FlowState::Leaving);
    run(coverAndLoad(engine(), blackPanel, scene,
                     timeScaleBackToOne ? ExitTimeScale::BackToOne : ExitTimeScale::Unchanged));
}

void PlayFlow::playerLeft() {
    // A map that is over stays over, and one that is being left goes on leaving. Any other
    // comes back paused with its menu, whatever a fade or countdown was doing.
    if (state_ == FlowState::Over || state_ == FlowState::Leaving) return;
    enter(FlowState::Paused);
    // A countdown still counting would count down over the paused menu.
    for (auto* c : countdownCopies_)
        if (c->visual) c->visual->enabled = false;
    show(blackPanel, false);
    show(pauseButton, true);
    showPaused();
}

void PlayFlow::setAside() {
    playerLeft();
    if (state_ == FlowState::Paused) enter(FlowState::SetAside);
}

void PlayFlow::comeBack() {
    if (state_ == FlowState::SetAside) enter(FlowState::Paused);
}

}  // namespace game
