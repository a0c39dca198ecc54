#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "audio_source.h"
#include "fields.h"
#include "scene_loader.h"

namespace engine {

Vec2i canvasForScreen(int w, int h) {
    if (w <= 0 || h <= 0) return kDesignCanvas;
    constexpr double kTallest = kDesignCanvas.x * 21.0 / 9.0;
    const double shortSide = kDesignCanvas.x;
    const int longSide = static_cast<int>(std::lround(
        std::clamp(shortSide * std::max(w, h) / std::min(w, h), static_cast<double>(kDesignCanvas.y), kTallest)));
    // A screen wider than tall gets the landscape canvas: as tall as the portrait one is wide.
    if (w > h) return {longSide, kDesignCanvas.x};
    return {kDesignCanvas.x, longSide};
}

Engine::Engine(EngineConfig config, std::unique_ptr<Store> store, std::unique_ptr<AudioBackend> audio,
               std::unique_ptr<AdService> ads)
    : random(config.seed),
      decor(config.seed ^ 0x9e3779b97f4a7c15ULL),
      config_(std::move(config)),
      store_(store ? std::move(store) : std::make_unique<MemoryStore>()),
      audio_(audio ? std::move(audio) : std::make_unique<NullAudioBackend>()),
      ads_(ads ? std::move(ads) : std::make_unique<NullAdService>()),
      overlay_(ads_.get()),
      pointers_(*this) {
    clock.frame = 0;
    registerEngineBehaviours(behaviours_);
}

Engine::~Engine() {
    // Behaviours may reach the engine while they go, so the objects go first.
    scene_.reset();
    kept_.clear();
}

void Engine::adopt(Behaviour& b, GameObject& o, const std::string& className) {
    b.object_ = &o;
    b.engine_ = this;
    b.className_ = className;
    freshBehaviours_ = true;
}

void Engine::log(const std::string& line) {
    // C stdio rather than iostreams: the browser build then carries no stream or locale code.
    if (config_.logToStderr) std::fprintf(stderr, "%s\n", line.c_str());
    frameLog_.push_back(line);
}

std::unique_ptr<Scene> Engine::readScene(const std::string& name) {
    if (!isPlainSceneName(name))
        throw SceneError("scene name '" + name + "' refused: a scene is named by a plain identifier");
    auto file = findSceneFile(config_.sceneDirs, name);
    if (file.empty()) throw SceneError("no scene named '" + name + "' (looked for " + name + ".json)");
    return parseScene(parseSceneText(readSceneFile(file), file.string()), name, file.string(), *this);
}

namespace {
// Whether an object or one below it belongs in the engine's index.
bool carriesIndexed(const GameObject& o) {
    if (!o.tag.empty() || !o.behaviours.empty() || o.button || o.joystick || o.announcing) return true;
    for (const auto& c : o.children())
        if (carriesIndexed(*c)) return true;
    return false;
}

template <class Fn>
void walkLive(GameObject& o, Fn& fn) {
    if (o.destroyed) return;
    fn(o);
    for (const auto& c : o.children()) walkLive(*c, fn);
}

void collectBehaviours(GameObject& o, std::vector<Behaviour*>& out) {
    if (o.destroyed) return;
    for (auto& b : o.behaviours) out.push_back(b.get());
    for (const auto& c : o.children()) collectBehaviours(*c, out);
}
}  // namespace

void Engine::activateScene(std::unique_ptr<Scene> scene) {
    focus_.reset();
    // A text field is its screen's: it goes with it, unanswered.
    closeTextEntry();
    steeringKeysTaken_ = false;
    titleDue_ = true;
    sweepDestroyed();
    indexStale_ = true;
    if (scene_) {
        for (auto& root : scene_->roots)
            if (root->keepAcrossLoads && !root->destroyed) kept_.push_back(std::move(root));
    }
    scene_.reset();
    scene_ = std::move(scene);
    objectCount_ = 0;
    copyLimitLogged_ = false;
    for (const auto* list : {&kept_, &scene_->roots, &scene_->templates})
        for (const auto& o : *list) objectCount_ += objectsIn(*o);
    layOutScene(*scene_, config_.canvas, config_.designHeight, screenLayout());
    std::vector<Behaviour*> all;
    for (auto& root : scene_->roots) collectBehaviours(*root, all);
    for (auto* b : all)
        if (!b->gameObject().destroyed) b->awake();
}

void Engine::setCanvas(Vec2i canvas) {
    if (canvas.x <= 0 || canvas.y <= 0 || canvas == config_.canvas) return;
    const bool rotated = screenLayout_(canvas).landscape != screenLayout_(config_.canvas).landscape;
    config_.canvas = canvas;
    if (scene_) layOutScene(*scene_, config_.canvas, config_.designHeight, screenLayout());
    // A turn of the phone during play is a break in it, as leaving is.
    if (rotated) tellApplicationPause(true);
}

void Engine::setScreenLayout(ScreenLayoutRule rule) {
    screenLayout_ = rule;
    if (scene_) layOutScene(*scene_, config_.canvas, config_.designHeight, screenLayout());
}

void Engine::loadFirstScene(const std::string& name) { activateScene(readScene(name)); }

void Engine::loadScene(const std::string& name) { pending_ = name; }

void Engine::forEachObject(const std::function<void(GameObject&)>& fn) const {
    for (const auto& o : kept_) walkLive(*o, fn);
    if (scene_)
        for (const auto& o : scene_->roots) walkLive(*o, fn);
}

const Engine::Index& Engine::index() const {
    if (!indexStale_) return index_;
    index_ = {};
    auto add = [&](GameObject& o) {
        for (auto& b : o.behaviours) {
            index_.behaviours.push_back(b.get());
            index_.byClass[b->className()].push_back(b.get());
        }
        if (o.button || o.joystick) index_.controls.push_back(&o);
        if (o.announcing) index_.announcers.push_back(&o);
        if (!o.tag.empty()) index_.tagged[o.tag].push_back(&o);
    };
    for (const auto& o : kept_) walkLive(*o, add);
    if (scene_)
        for (const auto& o : scene_->roots) walkLive(*o, add);
    indexStale_ = false;
    return index_;
}

const std::vector<Behaviour*>& Engine::liveBehaviours() const { return index().behaviours; }

GameObject* Engine::findWithTag(const std::string& tag) const {
    const auto& tagged = index().tagged;
    auto it = tagged.find(tag);
    if (it == tagged.end()) return nullptr;
    for (auto* o : it->second)
        if (!o->destroyed) return o;
    return nullptr;
}

GameObject* Engine::findByName(const std::string& name) const {
    GameObject* found = nullptr;
    forEachObject([&](GameObject& o) {
        if (!found && o.name == name) found = &o;
    });
    return found;
}

Behaviour* Engine::findObjectOfType(const std::string& className) const {
    const auto& byClass = index().byClass;
    auto it = byClass.find(className);
    if (it == byClass.end()) return nullptr;
    for (auto* b : it->second)
        if (!b->gameObject().destroyed) return b;
    return nullptr;
}

namespace {
std::unique_ptr<GameObject> cloneObject(const GameObject& src, Engine& engine, std::vector<Behaviour*>& made) {
    auto o = std::make_unique<GameObject>();
    o->name = src.name;
    o->tag = src.tag;
    o->localPosition = src.localPosition;
    o->scale = src.scale;
    o->ui = src.ui;
    o->visual = src.visual;
    o->button = src.button;
    o->joystick = src.joystick;
    if (src.announcing) o->announcing.emplace();
    o->swipe = src.swipe;
    o->isCopy = true;
    o->setActive(src.activeSelf());
    for (const auto& b : src.behaviours) {
        auto copy = engine.behaviours().create(b->className());
        copy->sceneFields = b->sceneFields;
        engine.adopt(*copy, *o, b->className());
        made.push_back(copy.get());
        o->behaviours.push_back(std::move(copy));
    }
    for (const auto& c : src.children()) o->addChild(cloneObject(*c, engine, made));
    return o;
}
}  // namespace

GameObject* Engine::instantiate(const GameObject& original, Vec3f position, GameObject* parent) {
    // A scene that copies without bound (a big template copied for every step) stops at the
    // limit: the copy is refused, and said once, rather than taking the machine's memory.
    const std::size_t size = objectsIn(original);
    if (objectCount_ + size > kMaxSceneObjects) {
        if (!copyLimitLogged_)
            log(scene_->file.filename().string() + ": copying '" + original.name + "' would make more than " +
                std::to_string(kMaxSceneObjects) + " objects; this and further copies are refused");
        copyLimitLogged_ = true;
        return nullptr;
    }
    objectCount_ += size;
    std::vector<Behaviour*> made;
    auto copy = cloneObject(original, *this, made);
    copy->isTemplate = false;
    GameObject* raw = copy.get();
    if (carriesIndexed(*raw)) indexStale_ = true;
    if (parent)
        parent->addChild(std::move(copy));
    else
        scene_->roots.push_back(std::move(copy));
    raw->setPosition(position);
    bindFields(*raw, *scene_, scene_->file.string() + ": copy of");
    for (auto* b : made)
        if (!raw->destroyed) b->awake();
    return raw;
}

namespace {
void markDestroyed(GameObject& o) {
    o.destroyed = true;
    for (const auto& c : o.children()) markDestroyed(*c);
}
}  // namespace

void Engine::destroy(GameObject* object) {
    if (!object || object->destroyed) return;
    markDestroyed(*object);
    doomed_.push_back(object);
}

void Engine::dontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    while (object->parent()) object = object->parent();
    object->keepAcrossLoads = true;
}

void Engine::setScriptedJoystick(float h, float v) {
    scriptedJoystick_ = true;
    scriptedH_ = h;
    scriptedV_ = v;
}

void Engine::sweepDestroyed() {
    if (doomed_.empty()) return;
    // Only the topmost destroyed object of a subtree is detached; its children go with it.
    // The tops are picked before anything is freed.
    std::vector<GameObject*> tops;
    for (auto* o : doomed_)
        if (!o->parent() || !o->parent()->destroyed) tops.push_back(o);
    doomed_.clear();
    for (auto* o : tops) {
        if (carriesIndexed(*o)) indexStale_ = true;
        objectCount_ -= std::min(objectCount_, objectsIn(*o));
        if (o->parent()) {
            o->parent()->detachChild(o);
            continue;
        }
        auto isIt = [o](const auto& p) { return p.get() == o; };
        if (std::erase_if(kept_, isIt) == 0 && scene_) std::erase_if(scene_->roots, isIt);
    }
}

void Engine::startNewBehaviours() {
    // Objects made by a start() are started in the same frame, before any update.
    for (int round = 0; round < 32 && freshBehaviours_; ++round) {
        freshBehaviours_ = false;
        std::vector<Behaviour*> fresh;
        for (auto* b : liveBehaviours())
            if (!b->started_ && !b->gameObject().destroyed) fresh.push_back(b);
        if (fresh.empty()) return;
        for (auto* b : fresh) {
            if (b->gameObject().destroyed) continue;
            b->started_ = true;
            b->start();
        }
        // A scene that starts while the player is away (a load that was due when the app was
        // left or an advertisement came up) starts set aside too, not in play unseen.
        if (away())
            for (auto* b : fresh)
                if (!b->gameObject().destroyed) b->onApplicationPause(true);
    }
}

void Engine::tellApplicationPause(bool paused) {
    // A copy: a behaviour told may create or destroy objects.
    const std::vector<Behaviour*> all = liveBehaviours();
    for (auto* b : all)
        if (!b->gameObject().destroyed) b->onApplicationPause(paused);
}

void Engine::followOverlay() {
    const bool up = overlay_->modal();
    if (up == overlayModal_) return;
    overlayModal_ = up;
    if (up || !away()) tellApplicationPause(up);
}

Rect Engine::canvasRect(const GameObject& o) const {
    const Vec2f size = o.visual ? o.visual->size : Vec2f{};
    const Vec3f s = o.lossyScale();
    const Vec3f p = o.position();
    if (o.inUi()) {
        const float w = size.x * s.x, h = size.y * s.y;
        return {p.x - w / 2, p.y - h / 2, w, h};
    }
    const auto& cam = scene_->camera;
    const Vec2f c = cam.toCanvas(p);
    const float w = size.x * s.x * cam.pixelsPerUnit, h = size.y * s.y * cam.pixelsPerUnit;
    return {c.x - w / 2, c.y - h / 2, w, h};
}

void Engine::pressButton(GameObject& buttonObject) {
    if (buttonObject.button) callBinding(buttonObject, *buttonObject.button, buttonObject.button->argument);
}

void Engine::callBinding(GameObject& from, const ButtonControl& binding, const nlohmann::json& argument) {
    GameObject* target = binding.target.empty() ? &from : findByName(binding.target);
    if (!target) {
        log("button " + from.name + ": no object named " + binding.target);
        return;
    }
    if (!binding.behaviour.empty()) {
        auto* b = target->getBehaviour(binding.behaviour);
        if (!b || !b->call(binding.operation, argument))
            log("button " + from.name + ": no operation " + binding.behaviour + "." + binding.operation);
        return;
    }
    for (auto& b : target->behaviours)
        if (b->call(binding.operation, argument)) return;
    log("button " + from.name + ": no operation " + binding.operation);
}

void Engine::handlePointers(const FrameInput& input) {
    pointers_.watchOverlay();
    if (input.pointers.empty()) return;
    PointerTargets targets;
    // Buttons and joysticks in reverse drawing order, so the topmost one takes a press.
    for (auto* o : index().controls)
        if (!o->destroyed && o->activeInHierarchy() && !o->isTemplate) targets.controls.push_back(o);
    std::reverse(targets.controls.begin(), targets.controls.end());
    auto taggedShown = [&](const std::string& tag, std::vector<GameObject*>& found) {
        auto it = index().tagged.find(tag);
        if (it != index().tagged.end())
            for (auto* o : it->second)
                if (!o->destroyed && o->activeInHierarchy() && !o->isTemplate && o->visual) found.push_back(o);
    };
    taggedShown(kButtonPanelTag, targets.panels);
    taggedShown(kTapClusterTag, targets.clusters);
    taggedShown(kSwipeAreaTag, targets.swipeAreas);
    pointers_.route(input.pointers, targets);
}

namespace {

// The texts an object and everything shown under it show, in tree order, buttons left out
// (each is a button of its own to a screen reader).
void shownTexts(const GameObject& o, std::string& out) {
    if (!o.activeSelf() || o.button) return;
    if (o.visual && o.visual->enabled && !o.visual->text.empty()) out += (out.empty() ? "" : ". ") + o.visual->text;
    for (const auto& c : o.children()) shownTexts(*c, out);
}

}  // namespace

void Engine::followAnnouncers() {
    // The screen's name first, in the frame that shows it (or the first frame of all).
    if (titleDue_ && scene_ && !scene_->title.empty()) announced_.insert(announced_.begin(), scene_->title);
    titleDue_ = false;
    for (auto* o : index().announcers) {
        if (o->destroyed) continue;
        auto& a = *o->announcing;
        std::string text;
        if (o->activeInHierarchy()) shownTexts(*o, text);
        const bool shown = !text.empty();
        if (shown && (!a.shown || text != a.said)) announce(text);
        a.shown = shown;
        a.said = text;
    }
}

namespace {

// A gamepad's d-pad is the arrows, A is Enter and B the back key, for every reader of keys.
void pressPadKeys(FrameInput& in) {
    for (const PadButton b : in.pad) {
        switch (b) {
            case PadButton::Up:
                in.press(Key::Up);
                break;
            case PadButton::Down:
                in.press(Key::Down);
                break;
            case PadButton::Left:
                in.press(Key::Left);
                break;
            case PadButton::Right:
                in.press(Key::Right);
                break;
            case PadButton::A:
                in.press(Key::Enter);
                break;
            case PadButton::B:
                in.press(Key::Back);
                break;
            case PadButton::Start:
            case PadButton::Count:
                break;
        }
    }
}

}  // namespace

void Engine::frame(double dt, const FrameInput& input) {
    input_ = input;
    pressPadKeys(input_);
    followTextEntry();
    frameLog_.clear();
    announced_.clear();
    audio_.startedThisFrame.clear();
    overlay_->beginFrame();
    if (!firstFrame_) ++clock.frame;
    firstFrame_ = false;
    clock.realTime += dt;
    clock.gameTime += dt * clock.timeScale;
    audio_.backend().advance(dt);
    overlay_->advance(dt);

    // The screen changed shape (a window resized, a phone turned): the layout follows at once.
    if (input.canvas.x > 0) setCanvas(input.canvas);

    followLifecycle(input.lifecycle);

    // UI: button presses and the joystick.
    applyScriptedJoystick(input);
    handlePointers(input);
    // A scripted press acts like a tap on the button: only on one that is shown, and not
    // through a modal overlay.
    for (const auto& name : input.presses) {
        GameObject* b = nullptr;
        bool named = false;
        forEachObject([&](GameObject& o) {
            if (o.name != name || !o.button) return;
            named = true;
            if (!b && o.activeInHierarchy() && !o.isTemplate) b = &o;
        });
        if (!named)
            log("press: no button named " + name);
        else if (!b)
            log("press: button " + name + " is hidden");
        else if (overlay_->modal())
            log("press: button " + name + " is behind the " + overlay_->name());
        else
            pressButton(*b);
    }
    // Keys and gamepads move and press the focus after the touches, as a tap would.
    focus_.frame(*this, input_);
    followOverlay();

    startNewBehaviours();
    updateBehaviours();
    followOverlay();

    sweepDestroyed();
    loadPendingScene();
    followAnnouncers();
#if SNAKE_TRACE
    if (onTrace) onTrace(traceFrame());
#endif
}

void Engine::openTextEntry(std::string label, std::string text, std::size_t maxLength, Rect at,
                           std::function<void(bool kept, const std::string& text)> done) {
    const int serial = textEntry_.serial + 1;
    textEntry_ = {true, std::move(label), fitEntryText(text, maxLength), maxLength, at, serial, std::move(done)};
}

void Engine::closeTextEntry() {
    textEntry_.open = false;
    textEntry_.done = nullptr;
}

void Engine::followTextEntry() {
    if (!textEntry_.open) return;
    if (input_.typed) textEntry_.text = fitEntryText(*input_.typed, textEntry_.maxLength);
    const bool keep = input_.down(Key::Enter), drop = input_.down(Key::Escape) || input_.down(Key::Back);
    // The field's keys are its own: a space typed must not press the focused button.
    std::fill(std::begin(input_.keysDown), std::end(input_.keysDown), false);
    input_.pad.clear();
    if (!keep && !drop) return;
    auto done = std::move(textEntry_.done);
    closeTextEntry();
    if (done) done(keep, textEntry_.text);
}

std::string fitEntryText(const std::string& text, std::size_t maxLength) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (len == 0 || i + len > text.size()) break;  // a broken sequence ends the text
        if (len == 1 && (c < 0x20 || c == 0x7f)) {
            ++i;
            continue;
        }
        if (chars == maxLength) break;
        out.append(text, i, len);
        ++chars;
        i += len;
    }
    return out;
}

void Engine::followLifecycle(const std::vector<Lifecycle>& events) {
    // A phone call or a switch of app pauses the game and saves the settings.
    for (auto ev : events) {
        const bool pause = ev == Lifecycle::FocusLost || ev == Lifecycle::Background;
        if (pause) store_->flush();
        if (ev == Lifecycle::FocusLost || ev == Lifecycle::FocusGained) focusLost_ = ev == Lifecycle::FocusLost;
        if (ev == Lifecycle::Background || ev == Lifecycle::Foreground) background_ = ev == Lifecycle::Background;
        tellApplicationPause(pause);
    }
}

void Engine::applyScriptedJoystick(const FrameInput& input) {
    if (input.joystickSet) setScriptedJoystick(input.joystickH, input.joystickV);
    if (!scriptedJoystick_) return;
    for (auto* o : index().controls)
        if (o->joystick && !o->destroyed) {
            o->joystick->rawX = scriptedH_;
            o->joystick->rawY = scriptedV_;
            o->joystick->scripted = true;
        }
}

void Engine::updateBehaviours() {
    // A snapshot: behaviours made during the updates wait for the next frame's start().
    std::vector<Behaviour*> all;
    for (auto* b : liveBehaviours())
        if (b->started_ && !b->gameObject().destroyed) all.push_back(b);
    for (auto* b : all)
        if (!b->gameObject().destroyed) b->update();
    for (auto* b : all)
        if (!b->gameObject().destroyed) b->resumeDueTasks();
}

void Engine::loadPendingScene() {
    if (pending_.empty()) return;
    auto name = std::move(pending_);
    pending_.clear();
    pointers_.reset();
    activateScene(readScene(name));
    overlay_->sceneLoaded();
}

double Engine::secondsUntilDue() const {
    double due = std::min(overlay_->secondsUntilChange(), audio_.backend().secondsUntilRefill());
    for (const auto* b : liveBehaviours())
        if (!b->gameObject().destroyed) due = std::min(due, b->secondsUntilDue());
    return std::max(due, 0.0);
}

}  // namespace engine
