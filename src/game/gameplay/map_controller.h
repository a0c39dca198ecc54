// The map controller: the board, the snake, steering, fruit, the rainbow fruit, walls and the
// flow of a game. One class; each map's row of the map table gives what sets it apart.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/game_state.h"
#include "game/gameplay/play_flow.h"
#include "game/gameplay/rules.h"
#include "game/gameplay/snake_body.h"
#include "game/maps.h"
#include "game/replay/replay_state.h"

namespace game {

// The 18 wall placements: entry position k of the open-cell list, and the column X.
struct WallPlacement {
    int k;
    int column;
};
extern const std::array<WallPlacement, 18> kWallLayout;

class MapController : public engine::Behaviour, public SnakePoseSource {
public:
    explicit MapController(const MapRow& variant);

    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
    void onApplicationPause(bool paused) override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif

    const MapRow& variant() const { return v_; }

    // Steering.
    Vec2i newDirection(const std::string& name) const { return game::newDirection(name); }
    void buttonDirection(const std::string& name);

    // The head step: the edge rule, fruit, the rainbow fruit, walls, then the tail and the body.
    void MoveSnakeHead(Vec2i newPos);

    // Rainbow fruit.
    void rainbowCheckAndSpawn();
    bool rainbowActive() const { return isActiveRainbow; }
    // The rainbow fruit shows itself through this flag.
    void setRainbowActive(bool active) { isActiveRainbow = active; }
    // The rainbow fruit's time is up (real time): recorded, since it changes what the rules do;
    // a game played back runs out where its record says instead.
    void rainbowTimeUp();
    engine::GameObject* rainbow() const { return rainbowObject; }

    // Game flow: the buttons' operations and the head step's game over, all through the flow.
    const PlayFlow& flow() const { return flow_; }
    void gameOver();
    void gamePaused();
    void resume();
    void restartGame();
    void mainMenu();

    // Replays, from the game-over card and the bar shown while one plays.
    void watchReplay();
    void watchBest();
    void shareReplay();
    void replaySpeed();
    void replayPause();
    void replaySkip();
    void replayLeave();
    void closeShare();

    engine::Color32 switchColor() { return game::switchColor(engine().random); }

    // Read access for tests and the trace.
    const std::vector<Vec2i>& snakeCells() const { return body_.snakeIndexes; }
    const std::vector<Vec2i>& openCells() const { return body_.opneIndexes; }
    const Board& board() const { return body_.board; }
    Vec2i head() const { return snakeHeadIndex; }
    Vec2i currentDirection() const { return direction; }
    bool isAlive() const { return alive; }
    std::array<Vec2i, 3> fruitCells() const { return {fruitIndex, fruit1Index, fruit2Index}; }
    Vec2i rainbowCell() const { return rainbowIndex; }
    int eatenCount() const { return ranbowCount; }
    const std::array<Vec2i, 18>& wallCells() const { return wallIndexes; }
    bool gameIsOver() const { return flow_.ended(); }
    int growthPending() const { return excessLength; }
    int score() const { return classValues().scoreValue; }
    long stepsTaken() const { return steps_; }
    bool playingBack() const { return playback_.has_value(); }
    // What this game has recorded so far.
    const replay::Replay& record() const { return record_; }
    // The map's best run on this board as it stood when this game started: the one to race.
    const std::optional<replay::Replay>& bestRunAtStart() const { return bestAtStart_; }
    SnakePose pose() const override;

private:
    engine::Task MovementUpdate();
    engine::Task IntAdCaller();

    // The parts of the head step, in its order. The edge rule may move the cell (a wrap) and
    // says whether the head stays on the board; the body step whether the snake lives.
    bool applyEdgeRule(Vec2i& newPos);
    void eatFruit(Vec2i newPos);
    void eatRainbowFruit(Vec2i newPos);
    void hitWalls(Vec2i newPos);
    bool stepTailThenBody(Vec2i newPos);
    void placeMissingFruit();
    // Replays: the record or the playback is chosen at the start, and around every step a
    // played-back game takes its recorded direction and rainbow times (false: its steps have
    // run out) while a recorded one keeps the direction taken.
    void beginRecordOrPlayback();
    std::uint32_t boardFingerprint() const;
    bool beforeStep();
    void afterStep(Vec2i taken);
    void step();
    // A played-back game shows its bar instead of the steering, at its chosen speed.
    void showPlayback();
    // While a replay plays or stands at its end: its card, the banner and the back key.
    void updatePlayback();
    // The card of a run whose moves ran out with its snake alive.
    void openRunOutCard();
    void runToTheEnd();
    void loadWithPlayback(std::optional<replay::Playback> next);
    // The best run is read once a game (a stored one that is unusable is said once), and an
    // ended game that beats it becomes it.
    void readBestRun();
    void keepBestRun();
    // WATCH BEST is on the card while the map has a best run other than the card's game.
    void showWatchBest();
    bool boardFull() const;
    void placeFruit(int i);
    std::size_t placementExclusions(std::array<Vec2i, 24>& out, int fruit) const;
    bool rainbowSpawns();
    void startFlow();
    void layWalls();
    void eat(int points, int growth, bool rainbow = false);
    engine::AdRequest adRequest() const;
    void bannerTapped(const std::string& scene);
    void keepConfirmOnTop();
    void stayInGame();
    void leaveForAd();
    void RequestBanner();
    void RequestInterstitial();
    void showInt();
    void setPanels();
    void setColor(engine::Material* m, engine::Color c);
    // The class-wide score counter and tick rate of this controller's class.
    MapClassValues& classValues() const;

    const MapRow& v_;
    // The board, the snake's lists and its segments.
    SnakeBody body_;

    // Scene references.
    std::array<engine::GameObject*, 3> fruitPrefabs{};
    engine::GameObject* wallPrefab = nullptr;
    engine::GameObject* rainbowFruitPrefab = nullptr;
    engine::Material* snakeMaterial = nullptr;
    std::array<engine::Material*, 3> fruitMaterials{};
    engine::GameObject* joystick = nullptr;
    engine::GameObject* joystickController = nullptr;
    engine::GameObject* buttonController = nullptr;

    // Objects made at scene start.
    std::array<engine::GameObject*, 3> fruitObjects{};
    engine::GameObject* rainbowObject = nullptr;
    std::array<engine::GameObject*, 18> wallObjects{};

    // State.
    std::array<Vec2i, 3> fruitCellsArr_{};
    Vec2i& fruitIndex = fruitCellsArr_[0];
    Vec2i& fruit1Index = fruitCellsArr_[1];
    Vec2i& fruit2Index = fruitCellsArr_[2];
    std::array<Vec2i, 18> wallIndexes{};
    Vec2i rainbowIndex;
    Vec2i snakeHeadIndex;
    Vec2i characterPos;
    bool alive = true;
    float gridSize = 10;
    float gridSpacing = 1;
    float nodeSize = 1;
    int excessLength = 0;
    int fruitScore = 1;
    Vec2i direction;
    Vec2i oldDir;
    Vec2i newDir2;
    bool steeredByButton_ = false;  // an arrow or a swipe since the last frame's steering
    int cikis = 0;
    int ranbowCount = 0;
    bool isActiveRainbow = false;
    engine::GameObject* leaveConfirm = nullptr;
    std::string adScene_;    // where the banner asked to go, while the question stands
    int rainbowsEaten_ = 0;  // for the drawing: a rainbow fruit's pop is a bigger one
    engine::AdHandle bannerView = 0;
    engine::AdHandle interstitial = 0;
    // The cell the head is entering while a head step places fruit; {-1, -1} otherwise.
    Vec2i enteringCell_{-1, -1};
    PlayFlow flow_;
    // For the drawing only: the tick's progress and the cell the last step aimed at.
    StepClock stepClock_;
    Vec2i lastTarget_{-1, -1};
    long steps_ = 0;  // head steps since the map started
    // The record of this game, or the game it plays back.
    replay::Replay record_;
    std::optional<replay::Replay> bestAtStart_;
    std::optional<replay::Playback> playback_;
    std::size_t nextExpiry_ = 0;
    bool recorded_ = false;
    long recordedFrame_ = -1;
    double replaySpeed_ = 1;
    bool replayPaused_ = false;
    bool runToEndDue_ = false;
    engine::GameObject* replayBar = nullptr;
    engine::GameObject* watchBestButton = nullptr;
    engine::GameObject* replaySpeedButton = nullptr;
    engine::GameObject* replayPauseButton = nullptr;
    engine::GameObject* restartButton = nullptr;
    engine::GameObject* sharePanel = nullptr;
    engine::GameObject* shareNote = nullptr;
};

// Registers the map controllers, one class per row of the map table, and the rainbow fruit.
void registerGameplay();

}  // namespace game
