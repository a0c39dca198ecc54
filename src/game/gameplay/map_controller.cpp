#include "map_controller.h"

#include <algorithm>
#include <utility>

#include "engine/fields.h"
#include "game/audio/sound_players.h"
#include "game/gameplay/rainbow_fruit.h"
#include "game/replay/best_run.h"
#include "game/replay/replay_rules.h"
#include "game/settings/switches.h"
#include "game/scoring/map_best.h"

namespace game {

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

void MapController::awake() {
    // The board is shown for as long as the map is: its arrows steer whenever game time runs.
    engine().takeSteeringKeys(true);
}

void MapController::start() {
    auto& e = engine();
    // The rules start afresh for every game, from a seed the record keeps.
    // The relaxed rules are the player's choice when the map starts, kept for the whole game; a
    // run played back brings its own.
    rules::Config config = this->config();
    config.relaxed = switchOn(e, Switch::Relaxed);
    if (const auto& pending = gameState(e).replay.pending; pending && pending->replay.map == v_.className)
        config.relaxed = pending->replay.relaxed;
    beginRecordOrPlayback(config);
    game_.emplace(config, record_.seed);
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
    body_.snakeSegmentPrefab->scale = {nodeSize, nodeSize, nodeSize};
    body_.board = {};
    body_.build(gridSize, gridSpacing);
    // The rainbow fruit starts active where its cell is, so what the player sees is edible.
    body_.place(rainbowObject, rainbowIndex);
    if (v_.walls)
        for (std::size_t i = 0; i < wallObjects.size(); ++i) {
            wallIndexes[i] = replay::toVec(game_->walls()[i]);
            body_.place(wallObjects[i], wallIndexes[i]);
        }
    for (int i = 0; i < 3; ++i) showFruit(i);
    // A one-segment snake on the middle cell, heading up.
    body_.placeHead(e, kUp);
    // The snake starts moving only once everything is in place; the arrow buttons' choice starts
    // as the heading.
    startTask(MovementUpdate());
    newDir2 = newDirection("up");
    if (playback_) showPlayback();
}

rules::Config MapController::config() const {
    rules::Config c;
    c.edge = v_.edge == EdgeRule::Wrap           ? rules::Edge::Wrap
             : v_.edge == EdgeRule::DeadlyBorder ? rules::Edge::DeadlyBorder
                                                 : rules::Edge::DeadlyOffBoard;
    c.walls = v_.walls;
    c.fruit0Lo = v_.fruit0Lo;
    c.fruit0Hi = v_.fruit0Hi;
    c.fruitLo = v_.fruitLo;
    c.fruitHi = v_.fruitHi;
    c.checkBeforeCount = v_.checkBeforeCount;
    c.rainbowEvery = v_.rainbowEvery;
    c.rainbowWaitLo = v_.rainbowWaitLo;
    c.rainbowWaitHi = v_.rainbowWaitHi;
    c.speeds.assign(v_.speeds.begin(), v_.speeds.end());
    c.startRate = kStartUpdatesPerSecond;
    c.gridSize = gridSize;
    c.gridSpacing = gridSpacing;
    c.excessLength = excessLength;
    c.fruitScore = fruitScore;
    c.cikis = cikis;
    c.rainbowIndex = replay::toCell(rainbowIndex);
    c.oldDir = replay::toCell(oldDir);
    c.alive = alive;
    c.rainbowActive = isActiveRainbow;
    return c;
}

Vec2i MapController::head() const { return game_ ? replay::toVec(game_->head()) : Vec2i{}; }
Vec2i MapController::currentDirection() const { return game_ ? replay::toVec(game_->direction()) : kUp; }
Vec2i MapController::rainbowCell() const { return game_ ? replay::toVec(game_->rainbowCell()) : rainbowIndex; }

std::array<Vec2i, 3> MapController::fruitCells() const {
    std::array<Vec2i, 3> cells{};
    if (game_)
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = replay::toVec(game_->fruits()[i]);
    return cells;
}

void MapController::startFlow() {
    DeathEffects death;
    if (v_.ads && !playback_) death.offerInterstitial = [this] { showInt(); };
    death.playSound = [this] {
        if (auto* sound = engine().findObjectOfType<gameOverSound>()) sound->gameF();
    };
    // A player who asked for it, and every relaxed game, gets a board that waits for the first
    // move; a replay plays.
    const bool wait = switchOn(engine(), Switch::StartOnFirstMove) || game_->config().relaxed;
    flow_.begin(std::move(death), !playback_ && wait);
}

void MapController::beginRecordOrPlayback(const rules::Config& config) {
    auto& e = engine();
    auto& rs = gameState(e).replay;
    rs.refused.clear();
    rs.playbackEnded = false;
    // What the scene and the map's row give the rules: a replay recorded on another board would
    // play wrong, and one that honest play cannot make is not played at all.
    const std::uint32_t board = rules::boardFingerprint16(config);
    const std::uint64_t fingerprint = rules::fingerprint(config);
    if (rs.pending) {
        const auto& r = rs.pending->replay;
        if (r.map != v_.className)
            rs.refused = std::string("this replay is of another map (") + r.map + ")";
        else if (r.fingerprint != 0 ? r.fingerprint != fingerprint : r.board != board)
            rs.refused = "this replay was recorded on another board";
        else {
            // A run that honest play cannot make plays up to where it breaks, and stops there
            // with the reason.
            const auto checked = replay::check(r);
            broken_ = checked.refused;
            breaksAt_ = checked.steps;
            playback_ = std::move(*rs.pending);
        }
        rs.pending.reset();
    }
    rs.playingBack = playback_.has_value();
    runToEndDue_ = playback_ && playback_->atEnd;
    record_ = {};
    record_.map = v_.className;
    record_.adFree = dynamic_cast<engine::NullAdService*>(&e.ads()) != nullptr;
    // A new record names its board by the whole configuration's fingerprint alone.
    record_.fingerprint = fingerprint;
    record_.origin = replay::SeedOrigin::Free;
    record_.relaxed = config.relaxed;
    record_.seed = playback_ ? playback_->replay.seed : rs.nextGameSeed(e.seed());
    // Online: a kept ticket's seed instead of the device's.
    if (!playback_) online::startGame(e, record_);
    readBestRun();
}

bool MapController::beforeStep() {
    if (!playback_) return true;
    const auto& r = playback_->replay;
    const auto at = static_cast<std::size_t>(game_->steps());
    if (at >= r.steps.size() || (!broken_.empty() && game_->steps() >= breaksAt_)) {
        endPlayback();
        return false;
    }
    for (; nextExpiry_ < r.expiries.size() && r.expiries[nextExpiry_] <= at; ++nextExpiry_) game_->expireRainbow();
    game_->setDirection(replay::toCell(r.steps[at]));
    return true;
}

void MapController::afterStep(Vec2i taken) {
    auto& rs = gameState(engine()).replay;
    const bool over = flow_.ended();
    if (playback_) {
        if (over) endPlayback();
        if (over && replayBar) replayBar->setActive(false);
        // The glide leans into the turn the record takes next, as it does for a player's wish.
        const auto next = static_cast<std::size_t>(game_->steps());
        if (next < playback_->replay.steps.size()) newDir2 = playback_->replay.steps[next];
    } else {
        record_.steps.push_back(taken);
        // The step that ends the game may still eat on its deadly cell, so the record is closed
        // once the whole step has run.
        if (over && !recorded_) {
            recorded_ = true;
            record_.over = true;
            record_.score = classValues().scoreValue;
            // A game of hours may have no code: it can still be watched, but not shared or kept.
            auto encoded = replay::tryEncode(record_);
            rs.lastCode = std::move(encoded.code);
            if (rs.lastCode.empty()) engine().log("this game has no replay code: " + encoded.error);
            // The last game is what its code keeps, so that it equals the same run read back.
            rs.lastGame =
                rs.lastCode.empty() ? std::optional<replay::Replay>(record_) : replay::decode(rs.lastCode).replay;
            recordedFrame_ = engine().frameIndex();
            if (rs.onGameRecorded && !rs.lastCode.empty()) rs.onGameRecorded(rs.lastCode);
            // Online: a run on a ticket waits in the store to be sent.
            online::gameEnded(engine(), record_, rs.lastCode);
            keepBestRun();
        }
    }
    if (rs.onStep) rs.onStep(*this);
}

void MapController::endPlayback() {
    auto& rs = gameState(engine()).replay;
    rs.playbackEnded = true;
    if (!broken_.empty()) rs.refused = broken_;
}

void MapController::step() {
    const Vec2i taken = currentDirection();
    show(game_->step());
    afterStep(taken);
}

void MapController::rainbowTimeUp() {
    if (playback_ || !game_) return;
    if (game_->rainbowActive() && !flow_.ended())
        record_.expiries.push_back(static_cast<std::uint32_t>(game_->steps()));
    game_->expireRainbow();
}

void MapController::showFruit(int i) {
    auto* o = fruitObjects[static_cast<std::size_t>(i)];
    const rules::Cell c = game_->fruits()[static_cast<std::size_t>(i)];
    // A fruit with no free cell leaves the board until a cell frees up again.
    if (c == rules::kNoCell) {
        if (o) o->setActive(false);
        return;
    }
    body_.place(o, replay::toVec(c));
    if (o) o->setActive(true);
}

void MapController::showRainbowPlaced() {
    body_.place(rainbowObject, rainbowCell());
    rainbowFrom_ = engine().clock.gameTime;
    if (v_.logRainbowSpawn) engine().log("isActiveRainbow: True");
    if (auto* o = engine().findWithTag(v_.rainbowTag))
        if (auto* fruit = o->getBehaviour<RainbowFruit>()) fruit->rainbowStarted();
}

void MapController::eat(int points, bool rainbow) {
    if (auto* sound = engine().findObjectOfType<CollectSound>()) {
        if (rainbow)
            sound->rainbow();
        else
            sound->csF();
    }
    classValues().scoreValue += points;
}

engine::Task MapController::MovementUpdate() {
    if (!game_->alive()) co_return;
    stepClock_.begin(engine().clock.gameTime, 1.0f / tickRate());
    for (;;) {
        co_await engine::waitGame(1.0f / tickRate());
        stepClock_.next(1.0f / tickRate());
        if (!beforeStep()) co_return;
        step();
        // A frame that catches up on steps takes none after a death.
        if (!game_->alive() || flow_.ended()) co_return;
    }
}

void MapController::MoveSnakeHead(Vec2i newPos) { show(game_->moveHeadTo(replay::toCell(newPos))); }

void MapController::show(const rules::Events& ev) {
    // A dead snake takes no step.
    if (!game_->alive() && !ev.bodyHit) return;
    lastTarget_ = replay::toVec(ev.target);
    for (int i = 0; i < ev.edgeDeaths; ++i) gameOver();
    if (!ev.onBoard) return;
    if (ev.fruit >= 0) {
        eat(ev.fruitPoints, false);
        showFruit(ev.fruit);
        // Hard places its rainbow fruit before the eaten fruit's colours are drawn.
        if (v_.checkBeforeCount && ev.rainbowPlaced) showRainbowPlaced();
        setColor(snakeMaterial, paletteColor(ev.snakeColour).toColor());
        setColor(fruitMaterials[static_cast<std::size_t>(ev.fruit)], paletteColor(ev.fruitColour).toColor());
        if (!v_.checkBeforeCount && ev.rainbowPlaced) showRainbowPlaced();
    }
    if (ev.rainbowEaten) {
        eat(ev.rainbowPoints, true);
        setColor(snakeMaterial, paletteColor(ev.rainbowSnakeColour).toColor());
    }
    for (int i = 0; i < ev.wallDeaths; ++i) gameOver();
    // The tail steps first: a growing snake gets a new segment on the cell the head leaves.
    int grows = ev.grew ? 1 : 0;
    engine::GameObject* segment = body_.tailStep(engine(), grows, body_.snakeIndexes.back());
    if (ev.bodyHit) {
        gameOver();
        setColor(snakeMaterial, {1, 0, 0, 1});
        return;
    }
    body_.moveHead(lastTarget_, segment, replay::toVec(game_->oldDir()));
    for (int i = 0; i < 3; ++i)
        if (ev.fruitMoved[static_cast<std::size_t>(i)]) showFruit(i);
    // The snake has filled the board as far as fruit can be placed: that is a win.
    if (ev.boardCleared && !flow_.ended()) flow_.gameOver(true);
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
        updatePlayback();
        return;
    }
    Vec2i candidate = currentDirection();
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
    game_->steer(replay::toCell(candidate));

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
    if (replayBar) {
        replayBar->setActive(true);
        // The bar says that this is no game in play, and whose run it is.
        for (const auto& c : replayBar->children())
            if (c->name == "replayTag" && c->visual)
                c->visual->text = std::string("REPLAY: ") + replay::whoseRun(*playback_);
    }
    engine().setTimeScale(replaySpeed_);
}

void MapController::updatePlayback() {
    auto& e = engine();
    // A run whose moves end with its snake alive has no death to open its card, so it opens
    // when they run out; the snake stays as it was, alive.
    if (gameState(e).replay.playbackEnded && !flow_.ended()) openRunOutCard();
    // Leaving a replay loses nothing: the banner's map loads at once, without the question.
    if (v_.ads)
        if (const std::string tapped = e.ads().takeTapped(); !tapped.empty()) flow_.goTo(tapped);
    // Escape and the back button leave a run that plays as its LEAVE does; on its card they
    // press the card's own back button.
    if (replayBar && replayBar->activeSelf() && (e.keyDown(engine::Key::Escape) || e.keyDown(engine::Key::Back)))
        replayLeave();
}

void MapController::openRunOutCard() {
    auto& e = engine();
    auto* card = e.findByName("gameOverScene");
    if (!card || card->activeSelf()) return;
    if (replayBar) replayBar->setActive(false);
    e.setTimeScale(0);
    if (auto* made = e.findByName("madeByBrenk")) made->setActive(false);
    if (auto* title = e.findByName("gameOverTitle"); title && title->visual) title->visual->text = "REPLAY ENDED";
    card->setActive(true);
}

void MapController::runToTheEnd() {
    while (!flow_.ended() && game_->alive() && beforeStep()) step();
}

void MapController::readBestRun() {
    auto& e = engine();
    const auto log = [&e](const std::string& l) { e.log(l); };
    bestAtStart_ = MapBest(e.store(), v_, relaxed()).run(record_.fingerprint, log);
    showWatchBest();
}

void MapController::keepBestRun() {
    // A game played back is never a record, and only ended games get here.
    if (const auto& code = gameState(engine()).replay.lastCode; !code.empty())
        MapBest(engine().store(), v_, relaxed()).keep(record_, code);
    showWatchBest();
}

void MapController::showWatchBest() {
    if (!watchBestButton) return;
    // The card's own game needs no second button: WATCH plays it.
    const auto run = MapBest(engine().store(), v_, relaxed()).run(record_.fingerprint, nullptr);
    const replay::Replay& card = playback_ ? playback_->replay : record_;
    watchBestButton->setActive(run && !replay::sameRun(*run, card));
}

void MapController::watchBest() {
    auto run = MapBest(engine().store(), v_, relaxed()).run(record_.fingerprint, nullptr);
    if (!run || (!playback_ && !recorded_)) return;
    replay::Playback p{std::move(*run)};
    p.best = true;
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
    if (playback_->backTo) {
        loadWithPlayback(replay::Playback{*playback_->backTo, true, playback_->backShared});
    } else {
        auto end = *playback_;
        end.atEnd = true;
        loadWithPlayback(std::move(end));
    }
}

void MapController::replaySpeed() {
    if (!playback_) return;
    replaySpeed_ = replaySpeed_ >= 4 ? 1 : replaySpeed_ * 2;
    if (replaySpeedButton && replaySpeedButton->visual)
        replaySpeedButton->visual->text = std::to_string(static_cast<int>(replaySpeed_)) + "x";
    if (!replayPaused_ && !flow_.ended() && !gameState(engine()).replay.playbackEnded)
        engine().setTimeScale(replaySpeed_);
}

void MapController::replayPause() {
    // A run that is over, or whose moves have run out, has nothing left to pause.
    if (!playback_ || flow_.ended() || gameState(engine()).replay.playbackEnded) return;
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
    const std::string code = playback_ ? replay::tryEncode(*r).code : rs.lastCode;
    if (code.empty()) return;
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
    const int n = rules::drawIn(engine().decor, 1, 5);
    engine().log(std::to_string(n));
    if (n == 2) startTask(IntAdCaller());
}

engine::Task MapController::IntAdCaller() {
    co_await engine::waitReal(3);
    auto& ads = engine().ads();
    if (ads.isLoaded(interstitial)) ads.showInterstitial(interstitial);
}

SnakePose MapController::pose() const {
    const Vec2i direction = currentDirection();
    SnakePose p = body_.pose(stepClock_, engine().clock.gameTime, direction, snakeMaterial);
    if (!game_) return p;
    // The turn asked for this frame is taken in the next one, unless a step is due now.
    p.heading = p.progress >= 1 ? direction : applyTurn(newDir2, direction, replay::toVec(game_->oldDir()));
    p.wraps = v_.edge == EdgeRule::Wrap;
    p.wrapBy = cikis;
    p.over = flow_.ended();
    p.fatalCell = lastTarget_;
    p.eaten = game_->eaten();
    p.rainbowsEaten = game_->rainbowsEaten();
    p.score = classValues().scoreValue;
    // The tail stays put on the next step while the snake grows, or when that step eats.
    p.tailMoves = game_->tailMovesToward(replay::toCell(p.heading));
    return p;
}

float MapController::tickRate() const {
    const float rate = classValues().updatesPerSecond;
    return game_ && game_->config().relaxed ? std::min(rate, rules::kRelaxedTopRate) : rate;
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
    m["direction"] = traceCell(currentDirection());
    m["oldDir"] = traceCell(game_ ? replay::toVec(game_->oldDir()) : oldDir);
    m["newDir2"] = traceCell(newDir2);
    m["alive"] = isAlive();
    m["excessLength"] = growthPending();
    m["updatesPerSecond"] = classValues().updatesPerSecond;
    m["steps"] = stepsTaken();
    m["playback"] = playback_.has_value();
    if (restartButton && restartButton->visual) m["restartLabel"] = restartButton->visual->text;
    m["open"] = body_.opneIndexes.size();
    if (v_.walls) m["walls"] = traceCells({wallIndexes.begin(), wallIndexes.end()});
    const auto fruits = fruitCells();
    m["fruits"] = traceCells({fruits.begin(), fruits.end()});
    const bool spriteShown = rainbowObject && rainbowObject->visual && rainbowObject->visual->enabled;
    m["rainbow"] = {{"cell", traceCell(rainbowCell())}, {"active", rainbowActive()}, {"shown", spriteShown}};
    m["ranbowCount"] = eatenCount();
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

void registerGameplay(engine::BehaviourRegistry& registry) {
    for (const auto& row : kMaps) {
        const MapRow* v = &row;
        registry.add(row.className, [v] { return std::make_unique<MapController>(*v); });
    }
    registerRainbow(registry);
}

}  // namespace game
