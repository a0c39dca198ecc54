// The engine: the loaded scene, the frame loop, time, input, random, log, stored settings,
// audio, the overlay and the game's state. One thread; nothing overlaps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads.h"
#include "audio.h"
#include "behaviour.h"
#include "drawer.h"
#include "focus.h"
#include "input.h"
#include "layout.h"
#include "pointer_router.h"
#include "scene.h"
#include "store.h"
#include "task.h"
#include "text_entry.h"

namespace engine {

// One seedable source, the standard's 64-bit Mersenne twister, whose bits are the same on every
// standard library. The game draws from it through the rules' own draw (the arithmetic is ours,
// for the same reason), so that the draw is written once, in the one library the rules allow.
using Random = std::mt19937_64;

// Tags a scene gives objects for touch: a panel whose whole area is shared among its child
// buttons (the steering arrows, which the thumb finds without looking: the panel reaches a
// little past its edges, up to a swipe's surface), a cluster whose own area is shared among its
// child buttons but which stays in the keyboard's reading order (a column of switches), and the
// surface whose swipe binding a swipe calls; a swipe may start anywhere that is not a control
// or the banner.
inline constexpr const char* kButtonPanelTag = "ButtonPanel";
inline constexpr const char* kTapClusterTag = "TapCluster";
inline constexpr const char* kSwipeAreaTag = "SwipeArea";

// The canvas for a screen of w x h: 720 on its short side, and as long as the screen's aspect
// asks, from 16:9 (1280) to 21:9 (1680); a squatter or longer screen letterboxes that range's
// end. A screen wider than tall gets a landscape canvas.
Vec2i canvasForScreen(int w, int h);

// What a game keeps for as long as the program runs, whatever scene is loaded. The engine owns
// one, made at its first use, so that two engines in one process share nothing.
class GameState {
public:
    virtual ~GameState() = default;
};

struct EngineConfig {
    Vec2i canvas = kDesignCanvas;
    // The canvas height the scene files are laid out for; a taller canvas moves the objects
    // by their anchors, and the world's camera by half the difference.
    int designHeight = kDesignCanvas.y;
    std::vector<std::filesystem::path> sceneDirs;  // searched in order
    std::uint64_t seed = 1;
    bool logToStderr = true;
};

class Engine {
public:
    Engine(EngineConfig config, std::unique_ptr<Store> store, std::unique_ptr<AudioBackend> audio,
           std::unique_ptr<AdService> ads);
    ~Engine();

    // Opens a text field (closing any other without a word to its owner); `done` hears how it
    // ended unless the owner closes it first.
    void openTextEntry(std::string label, std::string text, std::size_t maxLength, Rect at,
                       std::function<void(bool kept, const std::string& text)> done);
    void closeTextEntry();
    const TextEntry& textEntry() const { return textEntry_; }
    // Where the field stands now (the layout follows a turned phone).
    void placeTextEntry(Rect at) { textEntry_.at = at; }

    // Loads the first scene at once; throws SceneError when it cannot be loaded.
    void loadFirstScene(const std::string& name);
    // Runs one whole frame: events, UI, start, update, sequences, pending load.
    void frame(double dt, const FrameInput& input);
    // Draws the frame; `owners`, when given, hears which object each run of calls draws.
    void draw(Drawer& d, DrawOwners* owners = nullptr) const;
    // Real seconds until something is due without input: a timed wait, a simulated ad load,
    // an audio refill. A loop with nothing new to show may sleep that long.
    double secondsUntilDue() const;
#if SNAKE_TRACE
    nlohmann::json traceFrame() const;
#endif

    // Services for behaviours.
    Clock clock;
    // The rules draw from `random` and nothing else does; what only decorates (sparks, shake,
    // the choice of an ad) draws from `decor`, so a change of decoration never changes a game.
    Random random;
    Random decor;
    std::uint64_t seed() const { return config_.seed; }
    // The behaviour classes this engine's scenes may attach, by name: the engine's own, and the
    // game's, added before the first scene loads. Each engine has its own, so engines made on
    // several threads at once share nothing.
    BehaviourRegistry& behaviours() { return behaviours_; }
    Store& store() { return *store_; }
    const Store& store() const { return *store_; }
    // The game's state; every call asks for the same type T.
    template <class T>
    T& state();
    AudioSystem& audio() { return audio_; }
    AdService& ads() { return *ads_; }
    Overlay& overlay() { return *overlay_; }
    const Overlay& overlay() const { return *overlay_; }
    // The pictures objects may name: the engine's icons and the game's own, added before the
    // first scene loads.
    PictureBook& pictures() { return pictures_; }
    const PictureBook& pictures() const { return pictures_; }
    void log(const std::string& line);
    // Says something to a screen reader (the browser's live region); the frame's lines go out
    // together once it ends.
    void announce(const std::string& text) { announced_.push_back(text); }
    const std::vector<std::string>& announced() const { return announced_; }
    // A short buzz of the phone, where the platform has one; taken once by the platform.
    void vibrate(int milliseconds) { vibration_ = std::max(vibration_, milliseconds); }
    int takeVibration() { return std::exchange(vibration_, 0); }
    Vec2i screenSize() const { return config_.canvas; }
    // Where the board and the controls stand on this screen, by the game's rule (set before the
    // first scene loads; until then the whole screen is both).
    ScreenLayout screenLayout() const { return screenLayout_(config_.canvas); }
    void setScreenLayout(ScreenLayoutRule rule);
    // A new canvas for a screen that changed shape: the scene is laid out again, and a turn
    // between portrait and landscape sets the game aside as leaving does.
    void setCanvas(Vec2i canvas);
    double timeScale() const { return clock.timeScale; }
    void setTimeScale(double s) { clock.timeScale = s; }
    bool keyDown(Key k) const { return input_.down(k); }
    // The game takes the arrow keys (and a gamepad's Start) to steer while it says so and its
    // game time runs: time that stands steers nothing, so the keys then move the focus. A new
    // scene starts with them free.
    void takeSteeringKeys(bool taken) { steeringKeysTaken_ = taken; }
    bool steeringKeysTaken() const { return steeringKeysTaken_ && timeScale() > 0; }
    // Whether the player's system asks for less motion (the browser's prefers-reduced-motion).
    bool prefersReducedMotion() const { return prefersReducedMotion_; }
    void setPrefersReducedMotion(bool on) { prefersReducedMotion_ = on; }

    // Scene changes happen at the end of the frame; objects kept across loads survive.
    void loadScene(const std::string& name);
    const Scene& scene() const { return *scene_; }
    Scene& scene() { return *scene_; }
    const std::string& pendingScene() const { return pending_; }

    GameObject* findWithTag(const std::string& tag) const;
    GameObject* findByName(const std::string& name) const;
    Behaviour* findObjectOfType(const std::string& className) const;
    template <class T>
    T* findObjectOfType() const;
    GameObject* instantiate(const GameObject& original, Vec3f position, GameObject* parent);
    void destroy(GameObject* object);
    void dontDestroyOnLoad(GameObject* object);
    // Every live object, kept ones included, parents before children.
    void forEachObject(const std::function<void(GameObject&)>& fn) const;
    // The behaviours of every live object, in the order of forEachObject.
    const std::vector<Behaviour*>& liveBehaviours() const;
    // Canvas rectangle of an object's visual, as drawn.
    Rect canvasRect(const GameObject& o) const;
    // Every button and joystick of the live objects, in tree order.
    const std::vector<GameObject*>& controls() const { return index().controls; }
    const FocusRing& focus() const { return focus_; }
    // Runs the operation a button is bound to.
    void pressButton(GameObject& button);
    // Runs a bound operation with this argument; `from` names the control in the log.
    void callBinding(GameObject& from, const ButtonControl& binding, const nlohmann::json& argument);

    // Attaches a behaviour made by the loader to its object.
    void adopt(Behaviour& b, GameObject& o, const std::string& className);
    // The joystick values a script sets hold for every joystick from then on.
    void setScriptedJoystick(float h, float v);
    long frameIndex() const { return clock.frame; }

    // Called once per frame with the finished trace object, when tracing (in a build with the
    // trace: SNAKE_TRACE).
    std::function<void(const nlohmann::json&)> onTrace;

private:
    std::unique_ptr<Scene> readScene(const std::string& name);
    void activateScene(std::unique_ptr<Scene> scene);
    void startNewBehaviours();
    // The steps of a frame, in its order (frame() reads top to bottom).
    void followLifecycle(const std::vector<Lifecycle>& events);
    void applyScriptedJoystick(const FrameInput& input);
    void followTextEntry();
    void updateBehaviours();
    void loadPendingScene();
    // Tells every behaviour that the game is set aside (true) or back (false).
    void tellApplicationPause(bool paused);
    // A modal overlay (a full-screen advertisement) sets the game aside like a switch of app.
    void followOverlay();
    bool away() const { return focusLost_ || background_ || overlayModal_; }
    void handlePointers(const FrameInput& input);
    void sweepDestroyed();
    // Objects with a tag, a behaviour or a control are looked up often; they are listed in
    // tree order and the lists are remade only when such an object comes or goes.
    struct Index {
        std::vector<Behaviour*> behaviours;
        std::vector<GameObject*> controls;  // buttons and joysticks
        std::vector<GameObject*> announcers;
        std::unordered_map<std::string, std::vector<GameObject*>> tagged;
        std::unordered_map<std::string, std::vector<Behaviour*>> byClass;
    };
    const Index& index() const;
    void drawObject(Drawer& d, const GameObject& o) const;
    void drawVisual(Drawer& d, const GameObject& o) const;

    EngineConfig config_;
    BehaviourRegistry behaviours_;
    std::unique_ptr<GameState> state_;
    std::unique_ptr<Store> store_;
    AudioSystem audio_;
    std::unique_ptr<AdService> ads_;
    // The frame knows the ad service only as what it shows over the scene.
    Overlay* overlay_;
    std::unique_ptr<Scene> scene_;
    std::vector<std::unique_ptr<GameObject>> kept_;
    FrameInput input_;
    std::string pending_;
    std::vector<std::string> frameLog_;
    PointerRouter pointers_;
    bool scriptedJoystick_ = false;
    float scriptedH_ = 0;
    float scriptedV_ = 0;
    bool firstFrame_ = true;
    bool focusLost_ = false;
    bool background_ = false;
    bool overlayModal_ = false;
    int vibration_ = 0;
    bool prefersReducedMotion_ = false;
    FocusRing focus_;
    TextEntry textEntry_;
    PictureBook pictures_;
    ScreenLayoutRule screenLayout_ = wholeScreen;
    bool steeringKeysTaken_ = false;
    std::vector<std::string> announced_;
    bool titleDue_ = false;
    void followAnnouncers();
    mutable Index index_;
    mutable bool indexStale_ = true;
    bool freshBehaviours_ = false;     // some behaviour waits for its start()
    std::vector<GameObject*> doomed_;  // destroyed, not yet swept
    std::size_t objectCount_ = 0;      // kept, live and template objects, up to kMaxSceneObjects
    bool copyLimitLogged_ = false;
};

template <class T>
T& Engine::state() {
    static_assert(std::is_base_of_v<GameState, T>);
    if (!state_) state_ = std::make_unique<T>();
    return dynamic_cast<T&>(*state_);
}

template <class T>
T* Engine::findObjectOfType() const {
    for (auto* b : liveBehaviours())
        if (!b->gameObject().destroyed)
            if (auto* t = dynamic_cast<T*>(b)) return t;
    return nullptr;
}

}  // namespace engine
