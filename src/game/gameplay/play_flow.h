// The flow of one play screen around the moving snake: one state, named transitions, and the
// time scale and the overlays as effects of the state. The timed sequences it starts (the
// resume fade, the countdown, the game-over panel's delay, the exit) are held by their handles
// and cancelled when the flow leaves the state they belong to, so that a sequence overtaken by
// the player never brings back a state that is gone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace game {

enum class FlowState {
    WaitingForFirstMove,  // the board is shown, game time stands until the first steering input
    Playing,
    Paused,
    SetAside,      // paused while the player is away: another app, a lost focus, an advertisement
    Fading,        // the cover darkens for a second after RESUME
    CountingDown,  // three seconds of 3-2-1 before play goes on
    Over,          // the snake died: the panel opens a second later
    Leaving,       // the cover is up and the next scene loads a second later
};

const char* flowStateName(FlowState s);

// What a map changes in the flow.
struct FlowVariant {
    bool resumeFade = true;  // the ad-free map counts down at once, without the cover
    float countdownZ = 100;
    const char* restartScene = "";
};

// What a game over does besides changing the state: the interstitial offer and the sound.
struct DeathEffects {
    std::function<void()> offerInterstitial;  // empty on a map without advertising
    std::function<void()> playSound;
};

class PlayFlow {
public:
    PlayFlow(engine::Behaviour& owner, FlowVariant variant) : owner_(owner), v_(variant) {}

    // The play screen's overlays and the countdown template, as the scene names them in its
    // map controller's fields.
    void describe(engine::Fields& f);
    // At the scene's start: the bare board, and play at once or after the first move.
    void begin(DeathEffects death, bool waitForFirstMove);

    FlowState state() const { return state_; }
    // Whether the rules' steps may run: the snake stands in every state but play.
    bool playing() const { return state_ == FlowState::Playing; }
    bool over() const { return state_ == FlowState::Over; }
    // Whether the snake has died in this scene, also once the player leaves the card.
    bool ended() const { return ended_; }

    // The transitions. Each may be asked for in any state; each says what it does there.
    void firstMove();
    void pause();
    void resume();
    // A full board ends the game as a death does, the card saying so instead of GAME OVER.
    void gameOver(bool boardCleared = false);
    void restart();
    void mainMenu();
    // Leaves for another scene the way the main menu is left for (an advertised map).
    void goTo(const std::string& scene);
    // The paused menu, which a question asked over it hides while it is asked.
    engine::GameObject* pausedMenuObject() const { return pausedMenu; }
    // The one way in for "the player left the game" (a switch of app, a lost focus, Escape or
    // Back, a rotation): play stops and comes back paused with its menu.
    void playerLeft();
    // The app went to the background or an advertisement covers it, and came back.
    void setAside();
    void comeBack();

    // A run played back has no pause button: its own bar pauses it.
    void showPauseButton(bool shown);
    // The title the game-over card shows, or nothing in a scene without one.
    const std::string* cardTitle() const;

    // The countdown copies made so far, oldest first.
    const std::vector<engine::GameObject*>& countdownCopies() const { return countdownCopies_; }

private:
    void enter(FlowState s);
    // Starts a sequence that lives only as long as the current stretch of the flow.
    void run(engine::Task task);
    void cancelRunning();
    void showPaused();
    void startCountdown();
    void makeCountdownCopy();
    void leave(const std::string& scene, bool timeScaleBackToOne);
    void runDeathEffects();
    engine::GameObject* cardTitleObject() const;
    void secondDeathInTheSameStep();
    engine::Task resumeFade();
    engine::Task countdown();
    engine::Task gameOverPanelDelay();

    engine::Engine& engine() const { return owner_.engine(); }

    engine::Behaviour& owner_;
    FlowVariant v_;
    DeathEffects death_;
    // The overlays.
    engine::GameObject* gameOverScene = nullptr;
    engine::GameObject* blackPanel = nullptr;
    engine::GameObject* madeByBrenk = nullptr;
    engine::GameObject* pausedMenu = nullptr;
    engine::GameObject* pauseButton = nullptr;
    engine::GameObject* startHint = nullptr;  // optional: "SWIPE TO START"
    // The countdown template at first, then the last copy made: each copy is made from it.
    engine::GameObject* countDown = nullptr;
    std::vector<engine::GameObject*> countdownCopies_;
    FlowState state_ = FlowState::Playing;
    bool ended_ = false;
    std::vector<engine::Behaviour::TaskId> running_;
};

}  // namespace game
