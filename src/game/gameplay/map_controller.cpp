#include "map_controller.h"

#include <algorithm>
#include <utility>

#include "engine/fields.h"
#include "game/audio/sound_players.h"
#include "game/gameplay/rainbow_fruit.h"
#include "game/menus/switches.h"
#include "game/replay/best_run.h"

namespace game {

namespace {

// The walled maps' two bars of wall, nine cells each: every cell takes the row of the open-cell
// list's entry k, from firstK to lastK, and stands in the bar's column.
struct WallBar {
    int firstK, lastK, column;
};
constexpr WallBar kWallBars[] = {
    {.firstK = 8, .lastK = 16, .column = 6},
    {.firstK = 8, .lastK = 16, .column = 18},
};

}  // namespace

const std::array<WallPlacement, 18> kWallLayout = [] {
    std::array<WallPlacement, 18> layout{};
    std::size_t i = 0;
    for (const auto& bar : kWallBars)
        for (int k = bar.firstK; k <= bar.lastK; ++k) layout[i++] = {k, bar.column};
    return layout;
}();

MapController::MapController(const MapRow& variant)
    : v_(variant),
      flow_(*this,
            {.resumeFade = variant.resumeFade, .countdownZ = variant.countdownZ, .restartScene = variant.scene}) {
    operationText("buttonDirection", [this](const std::string& d) { buttonDirection(d); });
    operation("gameOver", [this] { gameOver(); });
    operation("gamePaused", [this] { gamePaused(); });
    operation("resume", [this] { resume(); });
    operation("restartGame", [this] { restartGame(); });
    operation("mainMenu", [this] { mainMenu(); });
    operation("watchReplay", [this] { watchReplay(); });
    operation("watchBest", [this] { watchBest(); });
    operation("shareReplay", [this] { shareReplay(); });
    operation("replaySpeed", [this] { replaySpeed(); });
    operation("replayPause", [this] { replayPause(); });
    operation("replaySkip", [this] { replaySkip(); });
    operation("replayLeave", [this] { replayLeave(); });
    operation("closeShare", [this] { closeShare(); });
    operation("stayInGame", [this] { stayInGame(); });
    operation("leaveForAd", [this] { leaveForAd(); });
}

void MapController::describe(engine::Fields& f) {
    SnakeBody::describeBoard(f, body_, gridSize, gridSpacing, nodeSize);
    f.prefab("fruitPrefab", fruitPrefabs[0]);
    f.prefab("fruit1Prefab", fruitPrefabs[1]);
    f.prefab("fruit2Prefab", fruitPrefabs[2]);
    if (v_.walls) f.prefab("wallPrefab", wallPrefab);
    f.prefab("rainbowFruitPrefab", rainbowFruitPrefab);
    f.optional("rainbowIndex", rainbowIndex);
    f.optional("alive", alive);
    SnakeBody::describeGrowth(f, excessLength);
    f.field("fruitScore", fruitScore, kMinFruitScore, kMaxFruitScore);
    f.optional("oldDir", oldDir);
    // The question asked before a tap on the banner leaves a game in play.
    if (v_.ads) f.optional("leaveConfirm", leaveConfirm);
    f.field("snakeMaterial", snakeMaterial);
    f.field("fruitMaterial", fruitMaterials[0]);
    f.field("fruit1Material", fruitMaterials[1]);
    f.field("fruit2Material", fruitMaterials[2]);
    flow_.describe(f);
    f.field("joystick", joystick);
    f.field("joystickController", joystickController);
    f.field("buttonController", buttonController);
    f.optional("replayBar", replayBar);
    f.optional("replaySpeedButton", replaySpeedButton);
    f.optional("replayPauseButton", replayPauseButton);
    f.optional("restartButton", restartButton);
    f.optional("watchBestButton", watchBestButton);
    f.optional("sharePanel", sharePanel);
    f.optional("shareNote", shareNote);
    if (v_.edge == EdgeRule::Wrap) f.field("cikis", cikis);
    f.optional(v_.walls ? "isActiveRainbow2" : "isActiveRainbow", isActiveRainbow);
    if (!joystick->joystick) f.fail("joystick", "the object '" + joystick->name + "' has no joystick control");
    if (v_.walls) {
        const Board b = buildBoard(gridSize, gridSpacing);
        if (b.gridBounds.x < 19)
            f.fail("gridSize", "a walled board needs at least 19 x 19 cells, this one has " +
                                   std::to_string(b.gridBounds.x) + " x " + std::to_string(b.gridBounds.y));
    }
    if (v_.edge == EdgeRule::Wrap) SnakeBody::checkWrap(f, gridSize, gridSpacing, cikis);
}

void MapController::setColor(engine::Material* m, engine::Color c) {
    if (m) m->setColor("_Color", c);
}

void MapController::setPanels() {
    const controllerSelect& choice = gameState(engine()).steering;
    bool showJoystick;
    if (v_.readsControllerFlag) {
        showJoystick = choice.controller;
    } else {
        if (choice.controllerX != 0 && choice.controllerX != 1) return;
        showJoystick = choice.controllerX == 1;
    }
    joystickController->setActive(showJoystick);
    buttonController->setActive(!showJoystick);
}

void MapController::start() {
    auto& e = engine();
    // The rules' stream starts afresh for every game, from a seed the record keeps.
    beginRecordOrPlayback();
    // Advertising is asked for first, so that the banner and the interstitial have the whole
    // game to load in.
    if (v_.ads) {
        e.ads().initialize([](bool) {});
        RequestBanner();
        RequestInterstitial();
    }
    // The score and the tick rate are class-wide and outlive the scene, so each game sets them
    // back itself; the steering panel follows the last choice made on the settings screen.
    setPanels();
    startFlow();
    classValues() = {};
    setColor(snakeMaterial, {1, 1, 1, 1});
    for (auto* m : fruitMaterials) setColor(m, {1, 0, 0, 1});
    // The fruits, the rainbow fruit and the walls are made once per game and only moved after;
    // as children of this controller they go with its scene.
    engine::GameObject& self = gameObject();
    for (int i = 0; i < 3; ++i)
        fruitObjects[i] = e.instantiate(*fruitPrefabs[i], self.position() + fruitPrefabs[i]->localPosition, &self);
    rainbowObject = e.instantiate(*rainbowFruitPrefab, self.position() + rainbowFruitPrefab->localPosition, &self);
    if (v_.walls)
        for (auto& w : wallObjects) w = e.instantiate(*wallPrefab, self.position() + wallPrefab->localPosition, &self);
    ranbowCount = 0;
    direction = kUp;
    body_.snakeSegmentPrefab->scale = {nodeSize, nodeSize, nodeSize};
    body_.board = {};
    // Every placement below draws from the open-cell list, so the board is built first.
    body_.build(gridSize, gridSpacing);
    // The rainbow fruit starts active where its cell is, so what the player sees is edible.
    body_.place(rainbowObject, rainbowIndex);
    // The walls and the head's start cell are known before any fruit is placed, so that no
    // starting fruit lies under the head or on a wall. Placements draw from the seeded random
    // source, so their order is part of what makes a seed replay the same game.
    if (v_.walls) layWalls();
    snakeHeadIndex = body_.startCell();
    for (int i = 0; i < 3; ++i) placeFruit(i);
    // A one-segment snake on the middle cell, heading up.
    snakeHeadIndex = body_.placeHead(e, direction);
    // The snake starts moving only once everything is in place; the arrow buttons' choice starts
    // as the heading.
    startTask(MovementUpdate());
    newDir2 = newDirection("up");
    if (playback_) showPlayback();
}

void MapController::startFlow() {
    DeathEffects death;
    if (v_.ads && !playback_) death.offerInterstitial = [this] { showInt(); };
    death.playSound = [this] {
        if (auto* sound = engine().findObjectOfType<gameOverSound>()) sound->gameF();
    };
    // A player who asked for it gets a board that waits for the first move; a replay plays.
    flow_.begin(std::move(death), !playback_ && switchOn(engine().store(), Switch::StartOnFirstMove));
}

std::uint32_t MapController::boardFingerprint() const {
    // What the scene gives the rules: a replay recorded on another board would play wrong.
    replay::Fnv f;
    f.add(gridSize);
    f.add(gridSpacing);
    f.add(static_cast<std::uint32_t>(excessLength));
    f.add(static_cast<std::uint32_t>(fruitScore));
    f.add(static_cast<std::uint32_t>(cikis));
    f.add(rainbowIndex);
    f.add(oldDir);
    f.add((alive ? 1u : 0u) | (isActiveRainbow ? 2u : 0u));
    return f.h & 0xffffu;
}

void MapController::beginRecordOrPlayback() {
    auto& e = engine();
    auto& rs = gameState(e).replay;
    rs.refused.clear();
    rs.playbackEnded = false;
    const std::uint32_t board = boardFingerprint();
    if (rs.pending) {
        if (rs.pending->replay.map != v_.className)
            rs.refused = std::string("this replay is of another map (") + rs.pending->replay.map + ")";
        else if (rs.pending->replay.board != board)
            rs.refused = "this replay was recorded on another board";
        else
            playback_ = std::move(*rs.pending);
        rs.pending.reset();
    }
    rs.playingBack = playback_.has_value();
    runToEndDue_ = playback_ && playback_->atEnd;
    record_ = {};
    record_.map = v_.className;
    record_.adFree = dynamic_cast<engine::NullAdService*>(&e.ads()) != nullptr;
    record_.board = board;
    record_.seed = playback_ ? playback_->replay.seed : rs.nextGameSeed(e.seed());
    // Online: a kept ticket's seed instead of the device's.
    if (!playback_) online::startGame(e, record_);
    e.random.seed(record_.seed);
    readBestRun();
}

bool MapController::beforeStep() {
    if (!playback_) return true;
    const auto& r = playback_->replay;
    const auto at = static_cast<std::size_t>(steps_);
    if (at >= r.steps.size()) {
        gameState(engine()).replay.playbackEnded = true;
        return false;
    }
    for (; nextExpiry_ < r.expiries.size() && r.expiries[nextExpiry_] <= at; ++nextExpiry_) isActiveRainbow = false;
    direction = r.steps[at];
    return true;
}

void MapController::afterStep(Vec2i taken) {
    auto& rs = gameState(engine()).replay;
    const bool over = flow_.ended();
    if (playback_) {
        if (over) rs.playbackEnded = true;
        if (over && replayBar) replayBar->setActive(false);
        // The glide leans into the turn the record takes next, as it does for a player's wish.
        const auto next = static_cast<std::size_t>(steps_);
        if (next < playback_->replay.steps.size()) newDir2 = playback_->replay.steps[next];
    } else {
        record_.steps.push_back(taken);
        // The step that ends the game may still eat on its deadly cell, so the record is closed
        // once the whole step has run.
        if (over && !recorded_) {
            recorded_ = true;
            record_.over = true;
            record_.score = classValues().scoreValue;
            rs.lastGame = record_;
            rs.lastCode = replay::encode(record_);
            recordedFrame_ = engine().frameIndex();
            if (rs.onGameRecorded) rs.onGameRecorded(rs.lastCode);
            // Online: a run on a ticket waits in the store to be sent.
            online::gameEnded(engine(), record_, rs.lastCode);
            keepBestRun();
        }
    }
    if (rs.onStep) rs.onStep(*this);
}

void MapController::step() {
    const Vec2i taken = direction;
    ++steps_;
    MoveSnakeHead(snakeHeadIndex + direction);
    afterStep(taken);
}

void MapController::rainbowTimeUp() {
    if (playback_) return;
    if (isActiveRainbow && !flow_.ended()) record_.expiries.push_back(static_cast<std::uint32_t>(steps_));
    isActiveRainbow = false;
}

void MapController::layWalls() {
    const auto& opneIndexes = body_.opneIndexes;
    const int h = body_.board.gridBounds.y;
    for (std::size_t i = 0; i < kWallLayout.size(); ++i) {
        const auto& w = kWallLayout[i];
        if (w.k >= static_cast<int>(opneIndexes.size()) || h <= 0) continue;
        Vec2i c = opneIndexes[static_cast<std::size_t>(w.k)];
        c.x = w.column;
        wallIndexes[i] = c;
        body_.place(wallObjects[i], c);
    }
}

std::size_t MapController::placementExclusions(std::array<Vec2i, 24>& out, int fruit) const {
    // The body is avoided through the open-cell list; these cells are in it but not free. A
    // fruit (fruit >= 0) avoids the other two and the rainbow's cell, the rainbow fruit
    // (fruit < 0) all three fruits.
    std::size_t n = 0;
    for (int j = 0; j < 3; ++j)
        if (j != fruit) out[n++] = fruitCellsArr_[static_cast<std::size_t>(j)];
    out[n++] = snakeHeadIndex;
    out[n++] = enteringCell_;
    if (fruit >= 0) out[n++] = rainbowIndex;
    if (v_.walls)
        for (const auto& w : wallIndexes) out[n++] = w;
    return n;
}

void MapController::placeFruit(int i) {
    std::array<Vec2i, 24> excluded{};
    const std::size_t n = placementExclusions(excluded, i);
    auto* o = fruitObjects[static_cast<std::size_t>(i)];
    if (auto c = placementDraw(body_.opneIndexes, std::span(excluded.data(), n), engine().random)) {
        fruitCellsArr_[static_cast<std::size_t>(i)] = *c;
        body_.place(o, *c);
        if (o) o->setActive(true);
    } else {
        // No free cell: the fruit leaves the board until a cell frees up again.
        fruitCellsArr_[static_cast<std::size_t>(i)] = {-1, -1};
        if (o) o->setActive(false);
    }
}

bool MapController::rainbowSpawns() {
    std::array<Vec2i, 24> excluded{};
    const std::size_t n = placementExclusions(excluded, -1);
    auto c = placementDraw(body_.opneIndexes, std::span(excluded.data(), n), engine().random);
    if (!c) return false;
    isActiveRainbow = true;
    rainbowIndex = *c;
    body_.place(rainbowObject, *c);
    if (v_.logRainbowSpawn) engine().log(std::string("isActiveRainbow: ") + (isActiveRainbow ? "True" : "False"));
    return true;
}

void MapController::rainbowCheckAndSpawn() {
    if (ranbowCount % v_.rainbowEvery != 0 || ranbowCount == 0 || isActiveRainbow) return;
    // A board with no free cell gets no rainbow fruit; the next multiple tries again.
    if (!rainbowSpawns()) return;
    if (auto* o = engine().findWithTag(v_.rainbowTag))
        if (auto* fruit = o->getBehaviour<RainbowFruit>()) fruit->rainbowStarted();
}

void MapController::eat(int points, int growth, bool rainbow) {
    if (auto* sound = engine().findObjectOfType<CollectSound>()) {
        if (rainbow)
            sound->rainbow();
        else
            sound->csF();
    }
    classValues().scoreValue += points;
    excessLength += growth;
}

engine::Task MapController::MovementUpdate() {
    if (!alive) co_return;
    stepClock_.begin(engine().clock.gameTime, 1.0f / classValues().updatesPerSecond);
    for (;;) {
        co_await engine::waitGame(1.0f / classValues().updatesPerSecond);
        stepClock_.next(1.0f / classValues().updatesPerSecond);
        if (!beforeStep()) co_return;
        step();
        // A frame that catches up on steps takes none after a death.
        if (!alive || flow_.ended()) co_return;
    }
}

void MapController::MoveSnakeHead(Vec2i newPos) {
    if (!alive) return;
    lastTarget_ = newPos;
    oldDir = direction;
    if (!applyEdgeRule(newPos)) return;
    // What is placed in this step must not land where the head is about to be.
    enteringCell_ = newPos;
    eatFruit(newPos);
    eatRainbowFruit(newPos);
    enteringCell_ = {-1, -1};
    hitWalls(newPos);
    if (!stepTailThenBody(newPos)) return;
    placeMissingFruit();
    // The snake has filled the board as far as fruit can be placed: that is a win.
    if (!flow_.ended() && boardFull()) flow_.gameOver(true);
}

bool MapController::boardFull() const {
    // Every fruit has been eaten and none found an acceptable cell again: the snake has taken
    // all the room placement may use, and there is nothing left to eat.
    return !isActiveRainbow && std::all_of(fruitCellsArr_.begin(), fruitCellsArr_.end(), [](Vec2i c) {
        return c == Vec2i{-1, -1};
    });
}

bool MapController::applyEdgeRule(Vec2i& newPos) {
    const Board& board = body_.board;
    const Vec2i g = board.gridBounds;
    switch (v_.edge) {
        case EdgeRule::Wrap:
            newPos = wrapEdges(newPos, g, cikis, characterPos);
            // A scene whose wrap distance does not match the board would step off it.
            lastTarget_ = newPos;
            break;
        case EdgeRule::DeadlyBorder:
            // Each edge the cell lies on is a death of its own: a corner is two.
            if (newPos.x <= 0) gameOver();
            if (newPos.x >= g.x - 1) gameOver();
            if (newPos.y <= 0) gameOver();
            if (newPos.y >= g.y) gameOver();
            break;
        case EdgeRule::DeadlyOffBoard:
            if (!board.onBoard(newPos)) {
                if (newPos.x < 0) gameOver();
                if (newPos.x >= g.x) gameOver();
                if (newPos.y < 0) gameOver();
                if (newPos.y >= g.y) gameOver();
            }
            break;
    }
    return board.onBoard(newPos);
}

void MapController::eatFruit(Vec2i newPos) {
    for (int i = 0; i < 3; ++i) {
        if (newPos != fruitCellsArr_[static_cast<std::size_t>(i)]) continue;
        const bool first = i == 0;
        eat(engine().random.range(first ? v_.fruit0Lo : v_.fruitLo, first ? v_.fruit0Hi : v_.fruitHi), fruitScore);
        // Hard checks for a rainbow fruit right after placing, before it counts this fruit.
        if (!v_.checkBeforeCount) ++ranbowCount;
        placeFruit(i);
        if (v_.checkBeforeCount) {
            rainbowCheckAndSpawn();
            ++ranbowCount;
        }
        setColor(snakeMaterial, switchColor().toColor());
        setColor(fruitMaterials[static_cast<std::size_t>(i)], switchColor().toColor());
        if (!v_.checkBeforeCount) rainbowCheckAndSpawn();
    }
}

void MapController::eatRainbowFruit(Vec2i newPos) {
    if (newPos != rainbowIndex || !isActiveRainbow) return;
    eat(engine().random.range(20, 40), 2 * fruitScore, true);
    ++rainbowsEaten_;
    isActiveRainbow = false;
    ++ranbowCount;
    setColor(snakeMaterial, switchColor().toColor());
}

void MapController::hitWalls(Vec2i newPos) {
    if (!v_.walls) return;
    for (const auto& w : wallIndexes)
        if (newPos == w) gameOver();
}

bool MapController::stepTailThenBody(Vec2i newPos) {
    // The tail steps first, so the cell it has just left does not count.
    engine::GameObject* segment = body_.tailStep(engine(), excessLength, snakeHeadIndex);
    if (body_.covers(newPos)) {
        gameOver();
        setColor(snakeMaterial, {1, 0, 0, 1});
        alive = false;
        return false;
    }
    snakeHeadIndex = newPos;
    body_.moveHead(newPos, segment, oldDir);
    return true;
}

void MapController::placeMissingFruit() {
    // A fruit that found no free cell comes back as soon as one is free.
    for (int i = 0; i < 3; ++i)
        if (fruitCellsArr_[static_cast<std::size_t>(i)] == Vec2i{-1, -1}) placeFruit(i);
}

void MapController::buttonDirection(const std::string& name) {
    newDir2 = newDirection(name);
    steeredByButton_ = true;
}

void MapController::update() {
    auto& e = engine();
    // A game played back steers as it was steered; one that opens at its end gets there now,
    // once every object has started (the rainbow fruit starts active), as the game did.
    if (playback_) {
        if (std::exchange(runToEndDue_, false)) runToTheEnd();
        return;
    }
    Vec2i candidate = direction;
    // When two arrows go down in one frame, the first of these wins.
    static constexpr engine::Key kSteeringKeys[] = {engine::Key::Up, engine::Key::Right, engine::Key::Left,
                                                    engine::Key::Down};
    bool pressed = false;
    for (const auto key : kSteeringKeys) {
        if (e.keyDown(key)) {
            newDir2 = newDirection(engine::keyName(key));
            pressed = true;
            break;
        }
    }
    if (!pressed) candidate = newDir2;
    const auto& j = *joystick->joystick;
    const float h = j.horizontal(), v = j.vertical();
    const char* wish = nullptr;
    if (h > 0.6f)
        wish = "right";
    else if (h < -0.6f)
        wish = "left";
    else if (v > 0.6f)
        wish = "up";
    else if (v < -0.6f)
        wish = "down";
    if (wish) newDir2 = newDirection(wish);
    // A map waiting for the first move starts on any steering input, which then turns the
    // snake as every other input does.
    if (pressed || wish || steeredByButton_) flow_.firstMove();
    steeredByButton_ = false;
    if (v_.ads)
        if (const std::string tapped = e.ads().takeTapped(); !tapped.empty()) bannerTapped(tapped);
    keepConfirmOnTop();
    direction = applyTurn(candidate, direction, oldDir);

    // Escape and the phone's back button leave the game like a switch of app does.
    if (e.keyDown(engine::Key::Escape) || e.keyDown(engine::Key::Back)) flow_.playerLeft();
}

void MapController::onApplicationPause(bool paused) {
    // A run played back pauses on its own bar.
    if (playback_) {
        if (paused) gamePaused();
        return;
    }
    // A call, a switch of app or a full-screen advertisement must not cost the player the game.
    if (paused)
        flow_.setAside();
    else
        flow_.comeBack();
}

void MapController::gameOver() { flow_.gameOver(); }
void MapController::gamePaused() {
    // A run played back pauses on its own bar, and its PLAY goes on at its speed.
    if (playback_) {
        if (!replayPaused_) replayPause();
        return;
    }
    flow_.pause();
}
void MapController::resume() { flow_.resume(); }
void MapController::restartGame() { loadWithPlayback(std::nullopt); }
void MapController::mainMenu() {
    gameState(engine()).replay.pending.reset();
    flow_.mainMenu();
}

// Replays. A replay plays in a fresh load of its map's scene; leaving it loads the scene again
// at the replay's end, on its game-over card.

void MapController::loadWithPlayback(std::optional<replay::Playback> next) {
    gameState(engine()).replay.pending = std::move(next);
    flow_.restart();
}

void MapController::showPlayback() {
    buttonController->setActive(false);
    joystickController->setActive(false);
    flow_.showPauseButton(false);
    // A run opened from a link offers its map: the card's PLAY AGAIN says so.
    if (playback_->shared && restartButton && restartButton->visual) restartButton->visual->text = "PLAY THIS MAP";
    if (playback_->atEnd) return;
    if (replayBar) replayBar->setActive(true);
    engine().setTimeScale(replaySpeed_);
}

void MapController::runToTheEnd() {
    while (!flow_.ended() && alive && beforeStep()) step();
}

void MapController::readBestRun() {
    auto& e = engine();
    bestAtStart_ = replay::bestRun(e.store(), v_.className, record_.board, [&e](const std::string& l) { e.log(l); });
    showWatchBest();
}

void MapController::keepBestRun() {
    // A game played back is never a record, and only ended games get here.
    replay::keepIfBest(engine().store(), record_, gameState(engine()).replay.lastCode);
    showWatchBest();
}

void MapController::showWatchBest() {
    if (!watchBestButton) return;
    // The card's own game needs no second button: WATCH plays it.
    const auto best = replay::bestRun(engine().store(), v_.className, record_.board, nullptr);
    const replay::Replay& card = playback_ ? playback_->replay : record_;
    watchBestButton->setActive(best && *best != card);
}

void MapController::watchBest() {
    auto best = replay::bestRun(engine().store(), v_.className, record_.board, nullptr);
    if (!best || (!playback_ && !recorded_)) return;
    replay::Playback p{std::move(*best)};
    // Leaving it returns to this card: this game's, or the run this card is the end of.
    p.backTo = playback_ ? playback_->replay : record_;
    p.backShared = playback_ && playback_->shared;
    loadWithPlayback(std::move(p));
}

void MapController::watchReplay() {
    if (playback_) {
        auto again = *playback_;
        again.atEnd = false;
        loadWithPlayback(std::move(again));
    } else if (recorded_) {
        loadWithPlayback(replay::Playback{record_});
    }
}

void MapController::replayLeave() {
    if (!playback_) return;
    if (playback_->backTo)
        loadWithPlayback(replay::Playback{*playback_->backTo, true, playback_->backShared});
    else
        loadWithPlayback(replay::Playback{playback_->replay, true, playback_->shared});
}

void MapController::replaySpeed() {
    if (!playback_) return;
    replaySpeed_ = replaySpeed_ >= 4 ? 1 : replaySpeed_ * 2;
    if (replaySpeedButton && replaySpeedButton->visual)
        replaySpeedButton->visual->text = std::to_string(static_cast<int>(replaySpeed_)) + "x";
    if (!replayPaused_ && !flow_.ended()) engine().setTimeScale(replaySpeed_);
}

void MapController::replayPause() {
    if (!playback_ || flow_.ended()) return;
    replayPaused_ = !replayPaused_;
    if (replayPauseButton && replayPauseButton->visual)
        replayPauseButton->visual->text = replayPaused_ ? "PLAY" : "PAUSE";
    engine().setTimeScale(replayPaused_ ? 0 : replaySpeed_);
}

void MapController::replaySkip() {
    if (playback_) runToTheEnd();
}

void MapController::shareReplay() {
    const replay::Replay* r = playback_ ? &playback_->replay : recorded_ ? &record_ : nullptr;
    if (!r) return;
    auto& rs = gameState(engine()).replay;
    // Online: a daily's code is held back until its day has closed.
    if (!online::shareOpen(engine(), *r, !playback_)) {
        rs.shared = {"SHARE OPENS WHEN THE DAY ENDS", 0, ""};
        if (shareNote && shareNote->visual) shareNote->visual->text = rs.shared.note;
        if (sharePanel) sharePanel->setActive(true);
        return;
    }
    const std::string code = playback_ ? replay::encode(*r) : rs.lastCode;
    // The score said is the one the replay reaches, whatever its code claims.
    const std::string line =
        "I scored " + std::to_string(classValues().scoreValue) + " on " + replay::displayName(r->map) + " in Snake";
    if (!rs.onShare) return;
    rs.shared = rs.onShare(line, code);
    // The share sheet says what it did itself; a copied link is said here, with its QR code.
    if (sharePanel && (!rs.shared.note.empty() || rs.shared.qrSize > 0)) {
        if (shareNote && shareNote->visual) shareNote->visual->text = rs.shared.note;
        sharePanel->setActive(true);
    }
}

void MapController::closeShare() {
    if (sharePanel) sharePanel->setActive(false);
    gameState(engine()).replay.shared = {};
}

// Advertising.

engine::AdRequest MapController::adRequest() const {
    // The screen is about this map: the house ads then advertise another.
    engine::AdRequest r;
    r.keywords.push_back(v_.className);
    return r;
}

void MapController::bannerTapped(const std::string& scene) {
    // On the card of a game that is over nothing is lost: the advertised map loads. A game
    // still going is paused first and the player asked whether to leave it.
    if (flow_.ended()) {
        flow_.goTo(scene);
        return;
    }
    if (flow_.state() == FlowState::Leaving || !leaveConfirm) return;
    flow_.playerLeft();
    adScene_ = scene;
    leaveConfirm->setActive(true);
    keepConfirmOnTop();
}

void MapController::keepConfirmOnTop() {
    if (!leaveConfirm || !leaveConfirm->activeSelf()) return;
    // The question stands only over a paused game, and alone: the paused menu's buttons
    // under it would take its taps.
    if (flow_.state() != FlowState::Paused) {
        leaveConfirm->setActive(false);
        return;
    }
    if (auto* menu = flow_.pausedMenuObject()) menu->setActive(false);
}

void MapController::stayInGame() {
    if (!leaveConfirm || !leaveConfirm->activeSelf()) return;
    leaveConfirm->setActive(false);
    if (auto* menu = flow_.pausedMenuObject()) menu->setActive(true);
}

void MapController::leaveForAd() {
    if (!leaveConfirm || !leaveConfirm->activeSelf()) return;
    leaveConfirm->setActive(false);
    flow_.goTo(adScene_);
}

void MapController::RequestBanner() {
    auto& ads = engine().ads();
    bannerView = ads.createBanner(v_.bannerUnit);
    ads.loadBanner(bannerView, adRequest());
}

void MapController::RequestInterstitial() {
    auto& ads = engine().ads();
    interstitial = ads.createInterstitial(v_.interstitialUnit);
    ads.loadInterstitial(interstitial, adRequest());
}

void MapController::showInt() {
    // Which game over offers an ad only decorates: it must not move the rules' stream.
    const int n = engine().decor.range(1, 5);
    engine().log(std::to_string(n));
    if (n == 2) startTask(IntAdCaller());
}

engine::Task MapController::IntAdCaller() {
    co_await engine::waitReal(3);
    auto& ads = engine().ads();
    if (ads.isLoaded(interstitial)) ads.showInterstitial(interstitial);
}

SnakePose MapController::pose() const {
    SnakePose p = body_.pose(stepClock_, engine().clock.gameTime, direction, snakeMaterial);
    // The turn asked for this frame is taken in the next one, unless a step is due now.
    p.heading = p.progress >= 1 ? direction : applyTurn(newDir2, direction, oldDir);
    p.wraps = v_.edge == EdgeRule::Wrap;
    p.wrapBy = cikis;
    p.over = flow_.ended();
    p.fatalCell = lastTarget_;
    p.eaten = ranbowCount;
    p.rainbowsEaten = rainbowsEaten_;
    p.score = classValues().scoreValue;
    // The tail stays put on the next step while the snake grows, or when that step eats.
    Vec2i next = snakeHeadIndex + p.heading, wrapped = characterPos;
    if (p.wraps) next = wrapEdges(next, body_.board.gridBounds, cikis, wrapped);
    const bool eats = std::find(fruitCellsArr_.begin(), fruitCellsArr_.end(), next) != fruitCellsArr_.end() ||
                      (isActiveRainbow && next == rainbowIndex);
    p.tailMoves = excessLength == 0 && !eats;
    return p;
}

MapClassValues& MapController::classValues() const { return gameState(engine()).of(v_); }

#if SNAKE_TRACE
void MapController::trace(nlohmann::json& frame) const {
    using nlohmann::json;
    json m;
    m["class"] = v_.className;
    m["flow"] = flowStateName(flow_.state());
    m["gridBounds"] = traceCell(body_.board.gridBounds);
    m["snake"] = traceCells(body_.snakeIndexes);
    m["direction"] = traceCell(direction);
    m["oldDir"] = traceCell(oldDir);
    m["newDir2"] = traceCell(newDir2);
    m["alive"] = alive;
    m["excessLength"] = excessLength;
    m["updatesPerSecond"] = classValues().updatesPerSecond;
    m["steps"] = steps_;
    m["playback"] = playback_.has_value();
    if (restartButton && restartButton->visual) m["restartLabel"] = restartButton->visual->text;
    m["open"] = body_.opneIndexes.size();
    if (v_.walls) m["walls"] = traceCells({wallIndexes.begin(), wallIndexes.end()});
    m["fruits"] = traceCells({fruitCellsArr_.begin(), fruitCellsArr_.end()});
    const bool spriteShown = rainbowObject && rainbowObject->visual && rainbowObject->visual->enabled;
    m["rainbow"] = {{"cell", traceCell(rainbowIndex)}, {"active", isActiveRainbow}, {"shown", spriteShown}};
    m["ranbowCount"] = ranbowCount;
    m["score"] = classValues().scoreValue;
    if (const auto* title = flow_.cardTitle()) m["cardTitle"] = *title;
    json materials = json::object();
    auto add = [&](const engine::Material* mat) {
        if (mat) materials[mat->name] = {mat->color.r, mat->color.g, mat->color.b, mat->color.a};
    };
    add(snakeMaterial);
    for (const auto* mat : fruitMaterials) add(mat);
    m["materials"] = std::move(materials);
    frame["map"] = std::move(m);
    // The frame in which a game ended carries its code.
    if (recordedFrame_ == engine().frameIndex()) frame["replay"] = gameState(engine()).replay.lastCode;
}
#endif

void registerGameplay() {
    auto& r = engine::BehaviourRegistry::instance();
    for (const auto& row : kMaps) {
        const MapRow* v = &row;
        r.add(row.className, [v] { return std::make_unique<MapController>(*v); });
    }
    registerRainbow();
}

}  // namespace game
