#include "map_controller.h"

#include <algorithm>
#include <stdexcept>

#include "engine/fields.h"
#include "game/menus/steering_choice.h"
#include "game/scoring/score_label.h"

namespace game {

namespace {

const std::array<MapVariant, 4> kVariants = {{
    {"MapEasy",
     EdgeRule::Wrap,
     false,
     true,
     false,
     &EasyScoreText::scoreValue,
     5,
     10,
     5,
     10,
     false,
     6,
     "rainbow",
     "GameController",
     false,
     true,
     100,
     "MapEasy",
     SNAKE_AD_BANNER_EASY,
     SNAKE_AD_INTERSTITIAL_EASY},
    {"MapHard",
     EdgeRule::DeadlyBorder,
     false,
     true,
     false,
     &HardScoreText::scoreValue,
     7,
     14,
     7,
     14,
     true,
     5,
     "rainbow1",
     "HardGameController",
     true,
     true,
     100,
     "MapHard",
     SNAKE_AD_BANNER_HARD,
     SNAKE_AD_INTERSTITIAL_HARD},
    {"MapUltra",
     EdgeRule::DeadlyBorder,
     true,
     true,
     false,
     &ultraScore::scoreValue2,
     7,
     14,
     7,
     14,
     false,
     5,
     "rainbow2",
     "UltraGameManager",
     true,
     true,
     100,
     "PlayinScene",
     SNAKE_AD_BANNER_ULTRA,
     SNAKE_AD_INTERSTITIAL_ULTRA},
    {"GameManager",
     EdgeRule::DeadlyOffBoard,
     true,
     false,
     true,
     &ScoreText::scoreValue,
     7,
     12,
     7,
     15,
     false,
     5,
     "rainbow2",
     "",
     true,
     false,
     -2000,
     "PlayinScene",
     "",
     ""},
}};

std::array<float, 4> gUpdatesPerSecond = {10, 10, 10, 10};

std::size_t variantIndex(const std::string& className) {
    for (std::size_t i = 0; i < kVariants.size(); ++i)
        if (className == kVariants[i].className) return i;
    throw std::out_of_range("no map controller class " + className);
}

}  // namespace

const std::array<WallPlacement, 18> kWallLayout = {{{8, 6},
                                                    {9, 6},
                                                    {10, 6},
                                                    {11, 6},
                                                    {12, 6},
                                                    {13, 6},
                                                    {14, 6},
                                                    {15, 6},
                                                    {16, 6},
                                                    {8, 18},
                                                    {9, 18},
                                                    {10, 18},
                                                    {11, 18},
                                                    {12, 18},
                                                    {13, 18},
                                                    {14, 18},
                                                    {15, 18},
                                                    {16, 18}}};

const MapVariant& mapVariant(const std::string& className) { return kVariants[variantIndex(className)]; }

float& mapUpdatesPerSecond(const std::string& className) { return gUpdatesPerSecond[variantIndex(className)]; }

MapController::MapController(const MapVariant& variant) : v_(variant) {
    operationText("buttonDirection", [this](const std::string& d) { buttonDirection(d); });
    operation("gameOver", [this] { gameOver(); });
    operation("gamePaused", [this] { gamePaused(); });
    operation("resume", [this] { resume(); });
    operation("restartGame", [this] { restartGame(); });
    operation("mainMenu", [this] { mainMenu(); });
    sequence("gamOverMenuOpen", [this] { return gamOverMenuOpen(); });
    sequence("countDowner", [this] { return countDowner(); });
    sequence("restartSceneLoader", [this] { return restartSceneLoader(); });
    sequence("mainMenuLoader", [this] { return mainMenuLoader(); });
    if (v_.resumeFade) sequence("blackPanel1", [this] { return blackPanel1(); });
    if (v_.ads) sequence("IntAdCaller", [this] { return IntAdCaller(); });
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
    f.field("snakeMaterial", snakeMaterial);
    f.field("fruitMaterial", fruitMaterials[0]);
    f.field("fruit1Material", fruitMaterials[1]);
    f.field("fruit2Material", fruitMaterials[2]);
    f.field("gameOverScene", gameOverScene);
    f.field("blackPanel", blackPanel);
    f.prefab("countDown", countDown);
    f.field("joystick", joystick);
    f.field("madeByBrenk", madeByBrenk);
    f.field("pausedMenu", pausedMenu);
    f.field("pauseButton", pauseButton);
    f.field("joystickController", joystickController);
    f.field("buttonController", buttonController);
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
    bool showJoystick;
    if (v_.readsControllerFlag) {
        showJoystick = controllerSelect::controller;
    } else {
        if (controllerSelect::controllerX != 0 && controllerSelect::controllerX != 1) return;
        showJoystick = controllerSelect::controllerX == 1;
    }
    joystickController->setActive(showJoystick);
    buttonController->setActive(!showJoystick);
}

void MapController::start() {
    auto& e = engine();
    // 1. Advertising.
    if (v_.ads) {
        e.ads().initialize([](bool) {});
        RequestBanner();
        RequestInterstitial();
    }
    // 2-7.
    setPanels();
    e.setTimeScale(1);
    *v_.scoreCounter = 0;
    mapUpdatesPerSecond(v_.className) = 10;
    setColor(snakeMaterial, {1, 1, 1, 1});
    for (auto* m : fruitMaterials) setColor(m, {1, 0, 0, 1});
    pauseButton->setActive(true);
    // 8. The objects this controller owns for the whole scene.
    engine::GameObject& self = gameObject();
    for (int i = 0; i < 3; ++i)
        fruitObjects[i] = e.instantiate(*fruitPrefabs[i], self.position() + fruitPrefabs[i]->localPosition, &self);
    rainbowObject = e.instantiate(*rainbowFruitPrefab, self.position() + rainbowFruitPrefab->localPosition, &self);
    if (v_.walls)
        for (auto& w : wallObjects) w = e.instantiate(*wallPrefab, self.position() + wallPrefab->localPosition, &self);
    // 9-13.
    ranbowCount = 0;
    direction = kUp;
    body_.snakeSegmentPrefab->scale = {nodeSize, nodeSize, nodeSize};
    body_.board = {};
    gameOverScene->setActive(false);
    blackPanel->setActive(false);
    madeByBrenk->setActive(true);
    pausedMenu->setActive(false);
    // 14-15. The board and the open-cell list.
    body_.build(gridSize, gridSpacing);
    // The rainbow fruit starts active where its cell is, so what the player sees is edible.
    body_.place(rainbowObject, rainbowIndex);
    // 16-17.
    for (int i = 0; i < 3; ++i) placeFruit(i);
    if (v_.walls) layWalls();
    // 18-19. A one-segment snake on the middle cell.
    snakeHeadIndex = body_.placeHead(e, direction);
    // 20-21.
    startTask(MovementUpdate());
    newDir2 = newDirection("up");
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

void MapController::placeFruit(int i) {
    std::array<Vec2i, 22> excluded{};
    std::size_t n = 0;
    for (int j = 0; j < 3; ++j)
        if (j != i) excluded[n++] = fruitCellsArr_[static_cast<std::size_t>(j)];
    excluded[n++] = snakeHeadIndex;
    excluded[n++] = rainbowIndex;
    if (v_.walls)
        for (const auto& w : wallIndexes) excluded[n++] = w;
    auto* o = fruitObjects[static_cast<std::size_t>(i)];
    if (auto c = placementDraw(body_.opneIndexes, std::span(excluded.data(), n), engine().random)) {
        fruitCellsArr_[static_cast<std::size_t>(i)] = *c;
        body_.place(o, *c);
        o->setActive(true);
    } else {
        // No free cell: the fruit leaves the board until a cell frees up again.
        fruitCellsArr_[static_cast<std::size_t>(i)] = {-1, -1};
        o->setActive(false);
    }
}

bool MapController::rainbowSpawns() {
    std::array<Vec2i, 22> excluded{};
    std::size_t n = 0;
    for (const auto& c : fruitCellsArr_) excluded[n++] = c;
    excluded[n++] = snakeHeadIndex;
    if (v_.walls)
        for (const auto& w : wallIndexes) excluded[n++] = w;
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
        for (auto& b : o->behaviours)
            if (b->call("rainbowStarted", nullptr)) break;
}

void MapController::callSound(const char* className, const char* op) {
    if (auto* b = engine().findObjectOfType(className)) b->call(op, nullptr);
}

void MapController::eat(int points, int growth) {
    callSound("CollectSound", "csF");
    *v_.scoreCounter += points;
    excessLength += growth;
}

engine::Task MapController::MovementUpdate() {
    if (!alive) co_return;
    for (;;) {
        co_await engine::waitGame(1.0f / mapUpdatesPerSecond(v_.className));
        MoveSnakeHead(snakeHeadIndex + direction);
        if (!alive) co_return;
    }
}

void MapController::MoveSnakeHead(Vec2i newPos) {
    if (!alive) return;
    oldDir = direction;
    const Board& board = body_.board;
    const Vec2i g = board.gridBounds;

    // Edge rule.
    switch (v_.edge) {
        case EdgeRule::Wrap:
            newPos = wrapEdges(newPos, g, cikis, characterPos);
            // A scene whose wrap distance does not match the board would step off it.
            if (!board.onBoard(newPos)) return;
            break;
        case EdgeRule::DeadlyBorder:
            if (newPos.x <= 0) gameOver();
            if (newPos.x >= g.x - 1) gameOver();
            if (newPos.y <= 0) gameOver();
            if (newPos.y >= g.y) gameOver();
            if (!board.onBoard(newPos)) return;
            break;
        case EdgeRule::DeadlyOffBoard:
            if (!board.onBoard(newPos)) {
                if (newPos.x < 0) gameOver();
                if (newPos.x >= g.x) gameOver();
                if (newPos.y < 0) gameOver();
                if (newPos.y >= g.y) gameOver();
                return;
            }
            break;
    }

    // Fruit.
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

    // Rainbow fruit.
    if (newPos == rainbowIndex && isActiveRainbow) {
        eat(engine().random.range(20, 40), 2 * fruitScore);
        isActiveRainbow = false;
        ++ranbowCount;
        setColor(snakeMaterial, switchColor().toColor());
    }

    // Walls.
    if (v_.walls)
        for (const auto& w : wallIndexes)
            if (newPos == w) gameOver();

    // Tail step, then the body: the cell the tail has just left does not count.
    engine::GameObject* segment = body_.tailStep(engine(), excessLength, snakeHeadIndex);
    if (body_.covers(newPos)) {
        gameOver();
        setColor(snakeMaterial, {1, 0, 0, 1});
        alive = false;
        return;
    }
    snakeHeadIndex = newPos;
    body_.moveHead(newPos, segment, oldDir);

    // A fruit that found no free cell comes back as soon as one is free.
    for (int i = 0; i < 3; ++i)
        if (fruitCellsArr_[static_cast<std::size_t>(i)] == Vec2i{-1, -1}) placeFruit(i);
}

void MapController::buttonDirection(const std::string& name) { newDir2 = newDirection(name); }

void MapController::update() {
    auto& e = engine();
    Vec2i candidate = direction;
    static const std::pair<engine::Key, const char*> kKeys[] = {{engine::Key::Up, "up"},
                                                                {engine::Key::Right, "right"},
                                                                {engine::Key::Left, "left"},
                                                                {engine::Key::Down, "down"}};
    bool pressed = false;
    for (const auto& [key, name] : kKeys) {
        if (e.keyDown(key)) {
            newDir2 = newDirection(name);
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
    direction = applyTurn(candidate, direction, oldDir);

    // Escape and the phone's back button pause a game in play.
    if ((e.keyDown(engine::Key::Escape) || e.keyDown(engine::Key::Back)) && e.timeScale() == 1 && !gameOverRan_ &&
        pauseButton->activeSelf())
        gamePaused();
}

void MapController::onApplicationPause(bool paused) {
    // A call or a switch of app must not cost the player the game.
    if (paused && engine().timeScale() == 1 && !gameOverRan_ && pauseButton->activeSelf()) gamePaused();
}

// Game flow. Every wait here is in real time, since the time scale is 0 throughout.

void MapController::gameOver() {
    if (v_.ads) showInt();
    callSound("gameOverSound", "gameF");
    startCoroutine("gamOverMenuOpen");
    engine().setTimeScale(0);
    // A dead snake must not be paused and resumed back into play.
    gameOverRan_ = true;
    pauseButton->setActive(false);
}

engine::Task MapController::gamOverMenuOpen() {
    co_await engine::waitReal(1);
    madeByBrenk->setActive(false);
    gameOverScene->setActive(true);
}

void MapController::gamePaused() {
    if (gameOverRan_) return;
    madeByBrenk->setActive(true);
    pausedMenu->setActive(true);
    engine().setTimeScale(0);
}

void MapController::resume() {
    if (gameOverRan_) return;
    if (v_.resumeFade) {
        startCoroutine("blackPanel1");
        blackPanel->setActive(true);
        return;
    }
    makeCountdownCopy();
    pauseButton->setActive(false);
    pausedMenu->setActive(false);
    startCoroutine("countDowner");
}

void MapController::makeCountdownCopy() {
    auto* canvas = engine().findWithTag("Canvas");
    if (!canvas || !countDown) return;
    const auto screen = engine().screenSize();
    const engine::Vec3f at{static_cast<float>(screen.x / 2), static_cast<float>(screen.y / 2), v_.countdownZ};
    countDown = engine().instantiate(*countDown, at, canvas);
}

engine::Task MapController::blackPanel1() {
    co_await engine::waitReal(1);
    makeCountdownCopy();
    pauseButton->setActive(false);
    pausedMenu->setActive(false);
    blackPanel->setActive(false);
    startCoroutine("countDowner");
}

engine::Task MapController::countDowner() {
    co_await engine::waitReal(3);
    engine().setTimeScale(1);
    pauseButton->setActive(true);
}

void MapController::restartGame() {
    blackPanel->setActive(true);
    startCoroutine("restartSceneLoader");
}

engine::Task MapController::restartSceneLoader() {
    co_await engine::waitReal(1);
    engine().loadScene(v_.restartScene);
}

void MapController::mainMenu() {
    blackPanel->setActive(true);
    startCoroutine("mainMenuLoader");
}

engine::Task MapController::mainMenuLoader() {
    co_await engine::waitReal(1);
    engine().loadScene("NewMainMenu");
    engine().setTimeScale(1);
}

// Advertising.

void MapController::RequestBanner() {
    auto& ads = engine().ads();
    bannerView = ads.createBanner(v_.bannerUnit);
    ads.loadBanner(bannerView, engine::AdRequest{});
}

void MapController::RequestInterstitial() {
    auto& ads = engine().ads();
    interstitial = ads.createInterstitial(v_.interstitialUnit);
    ads.loadInterstitial(interstitial, engine::AdRequest{});
}

void MapController::showInt() {
    const int n = engine().random.range(1, 5);
    engine().log(std::to_string(n));
    if (n == 2) startCoroutine("IntAdCaller");
}

engine::Task MapController::IntAdCaller() {
    co_await engine::waitReal(3);
    auto& ads = engine().ads();
    if (ads.isLoaded(interstitial)) ads.showInterstitial(interstitial);
}

void MapController::trace(nlohmann::json& frame) const {
    using nlohmann::json;
    json m;
    m["class"] = v_.className;
    m["gridBounds"] = traceCell(body_.board.gridBounds);
    m["snake"] = traceCells(body_.snakeIndexes);
    m["direction"] = traceCell(direction);
    m["oldDir"] = traceCell(oldDir);
    m["newDir2"] = traceCell(newDir2);
    m["alive"] = alive;
    m["excessLength"] = excessLength;
    m["updatesPerSecond"] = mapUpdatesPerSecond(v_.className);
    m["open"] = body_.opneIndexes.size();
    if (v_.walls) m["walls"] = traceCells({wallIndexes.begin(), wallIndexes.end()});
    m["fruits"] = traceCells({fruitCellsArr_.begin(), fruitCellsArr_.end()});
    const bool spriteShown = rainbowObject && rainbowObject->visual && rainbowObject->visual->enabled;
    m["rainbow"] = {{"cell", traceCell(rainbowIndex)}, {"active", isActiveRainbow}, {"shown", spriteShown}};
    m["ranbowCount"] = ranbowCount;
    m["score"] = *v_.scoreCounter;
    json materials = json::object();
    auto add = [&](const engine::Material* mat) {
        if (mat) materials[mat->name] = {mat->color.r, mat->color.g, mat->color.b, mat->color.a};
    };
    add(snakeMaterial);
    for (const auto* mat : fruitMaterials) add(mat);
    m["materials"] = std::move(materials);
    frame["map"] = std::move(m);
}

}  // namespace game
