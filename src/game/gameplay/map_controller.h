// The map controller: the rules library's adapter in a scene. It reads the steering, asks the
// rules for a step at every tick, and turns what the step did into sounds, colours, objects,
// pops and the flow of the game. One class; each map's row of the map table and its scene's
// values make up the rules' configuration.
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
#include "game/rules/rules.h"

namespace game {

class MapController : public engine::Behaviour, public SnakePoseSource, private SnakeState {
public:
    explicit MapController(const MapRow& variant);

    void describe(engine::Fields& f) override;
    void awake() override;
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

    // The head step to any cell: the edge rule, fruit, the rainbow fruit, walls, then the tail
    // and the body, all by the rules; here only what they did is shown.
    void MoveSnakeHead(Vec2i newPos);

    // Rainbow fruit.
    bool rainbowActive() const { return game_ && game_->rainbowActive(); }
    // How long the latest rainbow fruit stays, in real seconds, as the rules drew it.
    int rainbowWait() const { return game_ ? game_->rainbowWait() : 0; }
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

    // Read access for tests and the trace. The segments' lists follow the rules' step by step.
    const std::vector<Vec2i>& snakeCells() const { return body_.snakeIndexes; }
    const std::vector<Vec2i>& openCells() const { return body_.opneIndexes; }
    const Board& board() const { return body_.board; }
    Vec2i head() const;
    Vec2i currentDirection() const;
    bool isAlive() const { return game_ ? game_->alive() : alive; }
    std::array<Vec2i, 3> fruitCells() const;
    Vec2i rainbowCell() const;
    int eatenCount() const { return game_ ? game_->eaten() : 0; }
    const std::array<Vec2i, 18>& wallCells() const { return wallIndexes; }
    bool gameIsOver() const { return flow_.ended(); }
    int growthPending() const { return game_ ? game_->growthPending() : excessLength; }
    int score() const { return classValues().scoreValue; }
    long stepsTaken() const { return game_ ? game_->steps() : 0; }
    // The rules as they stand, and the configuration they were made with.
    const rules::Game& rulesGame() const { return *game_; }
    rules::Config config() const;
    bool playingBack() const { return playback_.has_value(); }
    // Whether this game plays by the relaxed rules (chosen when it started, or the replay's).
    bool relaxed() const { return game_ && game_->config().relaxed; }
    // What this game has recorded so far.
    const replay::Replay& record() const { return record_; }
    // The map's best run on this board as it stood when this game started: the one to race.
    const std::optional<replay::Replay>& bestRunAtStart() const { return bestAtStart_; }
    SnakePose pose() const override;

private:
    engine::Task MovementUpdate();
    engine::Task IntAdCaller();

    // What a step of the rules did, shown in the order the rules did it: deaths at the edge,
    // a fruit and the rainbow fruit eaten, a wall met, then the tail and the body.
    void show(const rules::Events& ev);
    void showRainbowPlaced();
    // Replays: the record or the playback is chosen at the start, and around every step a
    // played-back game takes its recorded direction and rainbow times (false: its steps have
    // run out) while a recorded one keeps the direction taken.
    void beginRecordOrPlayback(const rules::Config& config);
    bool beforeStep();
    // The played-back run has run out, ended, or reached where it breaks the rules.
    void endPlayback();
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
    void showFruit(int i);
    void startFlow();
    void eat(int points, bool rainbow);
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
    // The tick's rate: the class-wide one, no faster than the relaxed rules allow.
    float tickRate() const;

    const MapRow& v_;

    // Scene references.
    std::array<engine::GameObject*, 3> fruitPrefabs{};
    engine::GameObject* wallPrefab = nullptr;
    engine::GameObject* rainbowFruitPrefab = nullptr;
    std::array<engine::Material*, 3> fruitMaterials{};
    engine::GameObject* joystick = nullptr;
    engine::GameObject* joystickController = nullptr;
    engine::GameObject* buttonController = nullptr;

    // Objects made at scene start.
    std::array<engine::GameObject*, 3> fruitObjects{};
    engine::GameObject* rainbowObject = nullptr;
    std::array<engine::GameObject*, 18> wallObjects{};

    // The scene's values: the rules' configuration and start.
    Vec2i rainbowIndex;
    bool alive = true;
    bool isActiveRainbow = false;
    // The rules, made afresh for every game.
    std::optional<rules::Game> game_;
    std::array<Vec2i, 18> wallIndexes{};
    bool steeredByButton_ = false;  // an arrow or a swipe since the last frame's steering
    engine::GameObject* leaveConfirm = nullptr;
    std::string adScene_;  // where the banner asked to go, while the question stands
    engine::AdHandle bannerView = 0;
    engine::AdHandle interstitial = 0;
    PlayFlow flow_;
    // For the drawing only: the cell the last step aimed at.
    Vec2i lastTarget_{-1, -1};
    // When the latest rainbow fruit appeared, in game time: a replay played back may not keep it
    // longer than its wait.
    double rainbowFrom_ = 0;
    // The record of this game, or the game it plays back.
    replay::Replay record_;
    std::optional<replay::Replay> bestAtStart_;
    std::optional<replay::Playback> playback_;
    // Why the run played back is not one honest play can make, and how many of its steps play.
    std::string broken_;
    long breaksAt_ = 0;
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
void registerGameplay(engine::BehaviourRegistry& registry);

}  // namespace game
