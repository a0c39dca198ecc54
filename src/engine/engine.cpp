#include "engine.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "fields.h"
#include "scene_loader.h"

namespace engine {

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t r;
    do r = gen_();
    while (r >= limit);
    return static_cast<int>(lo + static_cast<std::int64_t>(r % span));
}

Engine::Engine(EngineConfig config, std::unique_ptr<Store> store, std::unique_ptr<AudioBackend> audio,
               std::unique_ptr<AdService> ads)
    : random(config.seed),
      config_(std::move(config)),
      store_(store ? std::move(store) : std::make_unique<MemoryStore>()),
      audio_(audio ? std::move(audio) : std::make_unique<NullAudioBackend>()),
      ads_(ads ? std::move(ads) : std::make_unique<NullAdService>()) {
    clock.frame = 0;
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
}

void Engine::log(const std::string& line) {
    if (config_.logToStderr) std::cerr << line << '\n';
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
void collectBehaviours(GameObject& o, std::vector<Behaviour*>& out) {
    if (o.destroyed) return;
    for (auto& b : o.behaviours) out.push_back(b.get());
    for (const auto& c : o.children()) collectBehaviours(*c, out);
}
}  // namespace

void Engine::activateScene(std::unique_ptr<Scene> scene) {
    if (scene_) {
        for (auto& root : scene_->roots)
            if (root->keepAcrossLoads && !root->destroyed) kept_.push_back(std::move(root));
    }
    scene_.reset();
    scene_ = std::move(scene);
    std::vector<Behaviour*> all;
    for (auto& root : scene_->roots) collectBehaviours(*root, all);
    for (auto* b : all)
        if (!b->gameObject().destroyed) b->awake();
}

void Engine::loadFirstScene(const std::string& name) { activateScene(readScene(name)); }

void Engine::loadScene(const std::string& name) { pending_ = name; }

void Engine::forEachObject(const std::function<void(GameObject&)>& fn) const {
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (o.destroyed) return;
        fn(o);
        for (const auto& c : o.children()) walk(*c);
    };
    for (const auto& o : kept_) walk(*o);
    if (scene_)
        for (const auto& o : scene_->roots) walk(*o);
}

GameObject* Engine::findWithTag(const std::string& tag) const {
    GameObject* found = nullptr;
    forEachObject([&](GameObject& o) {
        if (!found && o.tag == tag) found = &o;
    });
    return found;
}

GameObject* Engine::findByName(const std::string& name) const {
    GameObject* found = nullptr;
    forEachObject([&](GameObject& o) {
        if (!found && o.name == name) found = &o;
    });
    return found;
}

Behaviour* Engine::findObjectOfType(const std::string& className) const {
    Behaviour* found = nullptr;
    forEachObject([&](GameObject& o) {
        if (!found)
            if (auto* b = o.getBehaviour(className)) found = b;
    });
    return found;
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
    o->isCopy = true;
    o->setActive(src.activeSelf());
    for (const auto& b : src.behaviours) {
        auto copy = BehaviourRegistry::instance().create(b->className());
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
    std::vector<Behaviour*> made;
    auto copy = cloneObject(original, *this, made);
    copy->isTemplate = false;
    GameObject* raw = copy.get();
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

void Engine::destroy(GameObject* object) {
    if (!object) return;
    object->destroyed = true;
    for (const auto& c : object->children()) destroy(c.get());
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
    std::function<void(GameObject&)> sweep = [&](GameObject& o) {
        std::vector<GameObject*> gone;
        for (const auto& c : o.children()) {
            if (c->destroyed)
                gone.push_back(c.get());
            else
                sweep(*c);
        }
        for (auto* g : gone) o.detachChild(g);
    };
    auto sweepList = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        std::erase_if(list, [](const auto& o) { return o->destroyed; });
        for (auto& o : list) sweep(*o);
    };
    sweepList(kept_);
    if (scene_) sweepList(scene_->roots);
}

void Engine::startNewBehaviours() {
    // Objects made by a start() are started in the same frame, before any update.
    for (int round = 0; round < 32; ++round) {
        std::vector<Behaviour*> fresh;
        forEachObject([&](GameObject& o) {
            for (auto& b : o.behaviours)
                if (!b->started_) fresh.push_back(b.get());
        });
        if (fresh.empty()) return;
        for (auto* b : fresh) {
            if (b->gameObject().destroyed) continue;
            b->started_ = true;
            b->start();
        }
    }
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
    if (!buttonObject.button) return;
    const auto& binding = *buttonObject.button;
    GameObject* target = binding.target.empty() ? &buttonObject : findByName(binding.target);
    if (!target) {
        log("button " + buttonObject.name + ": no object named " + binding.target);
        return;
    }
    if (!binding.behaviour.empty()) {
        auto* b = target->getBehaviour(binding.behaviour);
        if (!b || !b->call(binding.operation, binding.argument))
            log("button " + buttonObject.name + ": no operation " + binding.behaviour + "." + binding.operation);
        return;
    }
    for (auto& b : target->behaviours)
        if (b->call(binding.operation, binding.argument)) return;
    log("button " + buttonObject.name + ": no operation " + binding.operation);
}

void Engine::handlePointers(const FrameInput& input) {
    // Buttons and joysticks in reverse drawing order, so the topmost one takes a press.
    std::vector<GameObject*> controls;
    forEachObject([&](GameObject& o) {
        if ((o.button || o.joystick) && o.activeInHierarchy() && !o.isTemplate) controls.push_back(&o);
    });
    std::reverse(controls.begin(), controls.end());
    auto hit = [&](float x, float y, bool joystick) -> GameObject* {
        for (auto* o : controls)
            if ((joystick ? bool(o->joystick) : bool(o->button)) && canvasRect(*o).contains(x, y)) return o;
        return nullptr;
    };
    auto setFromPointer = [&](GameObject& o, float x, float y) {
        const Rect r = canvasRect(o);
        auto& j = *o.joystick;
        float h = (x - (r.x + r.w / 2)) / j.radius;
        float v = ((r.y + r.h / 2) - y) / j.radius;
        const float len = std::sqrt(h * h + v * v);
        if (len > 1) {
            h /= len;
            v /= len;
        }
        j.rawX = h;
        j.rawY = v;
    };
    for (const auto& ev : input.pointers) {
        if (ads_->interstitialShown()) {
            // A full-screen advertisement takes every touch while it is shown.
            if (ev.type == PointerEvent::Type::Down) ads_->press(ev.x, ev.y);
            pressedButton_ = nullptr;
            continue;
        }
        switch (ev.type) {
            case PointerEvent::Type::Down:
                if (auto* j = hit(ev.x, ev.y, true)) {
                    j->joystick->pointer = ev.id;
                    setFromPointer(*j, ev.x, ev.y);
                } else if (auto* b = hit(ev.x, ev.y, false)) {
                    pressedButton_ = b;
                    pressedPointer_ = ev.id;
                }
                break;
            case PointerEvent::Type::Move:
                for (auto* o : controls)
                    if (o->joystick && o->joystick->pointer == ev.id) setFromPointer(*o, ev.x, ev.y);
                break;
            case PointerEvent::Type::Up:
                for (auto* o : controls)
                    if (o->joystick && o->joystick->pointer == ev.id) {
                        o->joystick->pointer = -1;
                        o->joystick->rawX = o->joystick->rawY = 0;
                    }
                if (pressedButton_ && pressedPointer_ == ev.id) {
                    GameObject* b = pressedButton_;
                    pressedButton_ = nullptr;
                    if (std::find(controls.begin(), controls.end(), b) != controls.end() &&
                        canvasRect(*b).contains(ev.x, ev.y))
                        pressButton(*b);
                }
                break;
        }
    }
}

void Engine::frame(double dt, const FrameInput& input) {
    input_ = input;
    frameLog_.clear();
    audio_.startedThisFrame.clear();
    ads_->beginFrame();
    if (!firstFrame_) ++clock.frame;
    firstFrame_ = false;
    clock.realTime += dt;
    clock.gameTime += dt * clock.timeScale;
    audio_.backend().advance(dt);
    ads_->advance(dt);

    // Lifecycle: a phone call or a switch of app pauses the game and saves the settings.
    for (auto ev : input.lifecycle) {
        const bool pause = ev == Lifecycle::FocusLost || ev == Lifecycle::Background;
        if (pause) store_->flush();
        std::vector<Behaviour*> all;
        forEachObject([&](GameObject& o) {
            for (auto& b : o.behaviours) all.push_back(b.get());
        });
        for (auto* b : all)
            if (!b->gameObject().destroyed) b->onApplicationPause(pause);
    }

    // UI: button presses and the joystick.
    if (input.joystickSet) setScriptedJoystick(input.joystickH, input.joystickV);
    if (scriptedJoystick_)
        forEachObject([&](GameObject& o) {
            if (o.joystick) {
                o.joystick->rawX = scriptedH_;
                o.joystick->rawY = scriptedV_;
                o.joystick->scripted = true;
            }
        });
    handlePointers(input);
    for (const auto& name : input.presses) {
        GameObject* b = nullptr;
        forEachObject([&](GameObject& o) {
            if (!b && o.name == name && o.button) b = &o;
        });
        if (b)
            pressButton(*b);
        else
            log("press: no button named " + name);
    }

    startNewBehaviours();

    std::vector<Behaviour*> all;
    forEachObject([&](GameObject& o) {
        for (auto& b : o.behaviours)
            if (b->started_) all.push_back(b.get());
    });
    for (auto* b : all)
        if (!b->gameObject().destroyed) b->update();
    for (auto* b : all)
        if (!b->gameObject().destroyed) b->resumeDueTasks();

    sweepDestroyed();

    if (!pending_.empty()) {
        auto name = std::move(pending_);
        pending_.clear();
        pressedButton_ = nullptr;
        activateScene(readScene(name));
        ads_->sceneLoaded();
    }
    if (onTrace) onTrace(traceFrame());
}

void Engine::drawObject(Drawer& d, const GameObject& o) const {
    const Visual& v = *o.visual;
    const Rect r = canvasRect(o);
    // Radii and outlines are in the object's own units: world units scale with the camera.
    const float unit = o.inUi() ? o.lossyScale().x : o.lossyScale().x * scene_->camera.pixelsPerUnit;
    auto shape = [&](Rect rect, Color c) {
        switch (v.shape) {
            case Shape::Rect:
                d.fillRect(rect, c);
                break;
            case Shape::RoundRect:
                fillRoundRect(d, rect, std::min(v.radius * unit, std::min(rect.w, rect.h) / 2), c);
                break;
            case Shape::Circle:
                d.fillCircle({rect.x + rect.w / 2, rect.y + rect.h / 2}, std::min(rect.w, rect.h) / 2, c);
                break;
            case Shape::None:
                break;
        }
    };
    if (v.outlineWidth > 0 && v.outline.a > 0) {
        shape(r, v.outline);
        const float w = v.outlineWidth * unit;
        shape({r.x + w, r.y + w, r.w - 2 * w, r.h - 2 * w}, v.fill());
    } else {
        shape(r, v.fill());
    }
    if (o.joystick) {
        // The knob follows the stick, so a thumb sees where it is pushing.
        const auto& j = *o.joystick;
        const Vec2f c{r.x + r.w / 2 + j.rawX * j.radius, r.y + r.h / 2 - j.rawY * j.radius};
        d.fillCircle(c, std::min(r.w, r.h) * 0.2f, {0.55f, 0.6f, 0.72f, 1});
        d.fillCircle(c, std::min(r.w, r.h) * 0.16f, {0.78f, 0.82f, 0.9f, 1});
    }
    if (!v.picture.empty()) drawPicture(d, v.picture, r, v.pictureColor);
    if (!v.text.empty()) {
        const float size = o.inUi() ? v.textSize * o.lossyScale().y : v.textSize * scene_->camera.pixelsPerUnit;
        float x = r.x + r.w / 2;
        if (v.align == Align::Left) x = r.x;
        if (v.align == Align::Right) x = r.x + r.w;
        d.drawText(v.text, {x, r.y + r.h / 2}, size, v.textColor, v.align, v.bold);
    }
}

void Engine::draw(Drawer& d) const {
    d.clear(scene_->background);
    std::vector<const GameObject*> world, ui;
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        if (o.destroyed || !o.activeSelf()) return;
        if (o.visual && o.visual->enabled) (o.inUi() ? ui : world).push_back(&o);
        for (const auto& c : o.children()) walk(*c);
    };
    for (const auto& o : scene_->roots) walk(*o);
    for (const auto& o : kept_) walk(*o);
    std::stable_sort(world.begin(), world.end(),
                     [](const GameObject* a, const GameObject* b) { return a->position().z > b->position().z; });
    for (const auto* o : world) drawObject(d, *o);
    for (const auto* o : ui) drawObject(d, *o);
    ads_->draw(d, config_.canvas);
}

nlohmann::json Engine::traceFrame() const {
    using nlohmann::json;
    json f;
    f["frame"] = clock.frame;
    f["realTime"] = clock.realTime;
    f["gameTime"] = clock.gameTime;
    f["timeScale"] = clock.timeScale;
    f["scene"] = scene_ ? scene_->name : "";
    f["canvas"] = {config_.canvas.x, config_.canvas.y};
    json buttons = json::array();
    json shown = json::array();
    forEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        if (o.button) {
            const Rect r = canvasRect(o);
            buttons.push_back({{"name", o.name}, {"rect", {r.x, r.y, r.w, r.h}}});
        }
        // Copies (segments, fruit, countdowns) are many and alike; the trace names scene objects.
        if (!o.isCopy) shown.push_back(o.name);
    });
    f["buttons"] = std::move(buttons);
    f["shown"] = std::move(shown);
    f["log"] = frameLog_;
    f["audioPaused"] = audio_.paused();
    f["audio"] = audio_.startedThisFrame;
    f["ads"] = ads_->traceCalls();
    f["banner"] = ads_->bannerShown();
    f["interstitial"] = ads_->interstitialShown();
    forEachObject([&](GameObject& o) {
        for (const auto& b : o.behaviours) b->trace(f);
    });
    return f;
}

}  // namespace engine
