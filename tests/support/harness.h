// A headless game for tests: the real engine and behaviours, the built-in scenes or a folder
// of test scenes, a simulated clock at 60 frames a second and an in-memory store.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/assembly.h"
#include "engine/engine.h"
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"

namespace testing_support {

inline constexpr double kDt = 1.0 / 60.0;

struct Harness {
    std::unique_ptr<engine::Engine> e;
    engine::MemoryStore* store = nullptr;

    explicit Harness(const std::string& scene, std::uint64_t seed = 7,
                     std::vector<std::filesystem::path> dirs = {SNAKE_SOURCE_SCENES},
                     std::unique_ptr<engine::AdService> ads = nullptr,
                     std::unique_ptr<engine::MemoryStore> memory = nullptr,
                     const std::function<void(engine::BehaviourRegistry&)>& moreBehaviours = nullptr) {
        app::GameSetup setup;
        setup.sceneDirs = std::move(dirs);
        setup.seed = seed;
        setup.logToStderr = false;
        // A player who has played before, unless a test gives its own store: a new player's
        // first game opens with a note over the board.
        if (!memory) {
            memory = std::make_unique<engine::MemoryStore>();
            memory->set("firstGameHint", 1);
        }
        store = memory.get();
        setup.store = std::move(memory);
        setup.ads = std::move(ads);
        e = app::makeEngine(std::move(setup));
        if (moreBehaviours) moreBehaviours(e->behaviours());
        e->loadFirstScene(scene);
    }

    void run(int frames, const engine::FrameInput& input = {}) {
        for (int i = 0; i < frames; ++i) e->frame(kDt, input);
    }
    void frame(const engine::FrameInput& input) { e->frame(kDt, input); }
    void runSeconds(double seconds) { run(static_cast<int>(seconds * 60 + 0.5)); }

    // The class-wide score counter of a map controller class, in this game's state.
    int& scoreValue(const std::string& controllerClass) const {
        return game::gameState(*e).of(game::mapRow(controllerClass)).scoreValue;
    }
    game::MapController& map() const { return *e->findObjectOfType<game::MapController>(); }
    nlohmann::json trace() const { return e->traceFrame(); }
    bool shown(const std::string& name) const {
        auto* o = e->findByName(name);
        return o && o->activeInHierarchy();
    }
};

// Every scene a game is played in, the ad-free edition's walled map among them, with the
// folders it is read from.
struct PlayScene {
    const char* name;
    std::vector<std::filesystem::path> dirs;
    bool adFree() const { return dirs.size() > 1; }
};
inline std::vector<PlayScene> everyPlayScene() {
    return {{"MapEasy", {SNAKE_SOURCE_SCENES}},
            {"MapHard", {SNAKE_SOURCE_SCENES}},
            {"PlayinScene", {SNAKE_SOURCE_SCENES}},
            {"PlayinScene", {std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree", SNAKE_SOURCE_SCENES}}};
}

// Whether a trace list (shown objects, sounds started, log lines) holds `entry`.
inline bool has(const nlohmann::json& list, const std::string& entry) {
    for (const auto& e : list)
        if (e == entry) return true;
    return false;
}

inline engine::FrameInput press(const std::string& button) {
    engine::FrameInput in;
    in.presses.push_back(button);
    return in;
}

// A touch down and up at canvas pixel (x, y), as a finger taps.
inline engine::FrameInput tap(float x, float y) {
    engine::FrameInput in;
    in.pointers.push_back({engine::PointerEvent::Type::Down, 1, x, y});
    in.pointers.push_back({engine::PointerEvent::Type::Up, 1, x, y});
    return in;
}

inline engine::FrameInput lifecycle(engine::Lifecycle ev) {
    engine::FrameInput in;
    in.lifecycle.push_back(ev);
    return in;
}

inline engine::FrameInput key(engine::Key k) {
    engine::FrameInput in;
    in.press(k);
    return in;
}

// A scratch folder removed with the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("snake-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// A copy of the Easy scene in `dir` whose snake grows to `cells` cells from its start.
inline void writeLongSnakeEasy(const TempDir& dir, int cells) {
    std::ifstream file(std::filesystem::path(SNAKE_SOURCE_SCENES) / "MapEasy.json");
    auto scene = nlohmann::json::parse(file);
    for (auto& o : scene["objects"])
        if (o.value("name", "") == "GameController") o["behaviours"][0]["excessLength"] = cells - 1;
    dir.write("MapEasy.json", scene.dump());
}

// The keys of frame `frame` that wind a snake up and down the board: a step right every
// `period` frames, then up and down by turns (the second key of a turn takes effect once the
// first has been stepped on). The longer the period, the taller the columns.
inline engine::FrameInput windingKeys(long frame, int period) {
    engine::FrameInput in;
    if (frame % period == 0) in.press(engine::Key::Right);
    if (frame % period == 10) in.press((frame / period) % 2 ? engine::Key::Down : engine::Key::Up);
    return in;
}

}  // namespace testing_support
