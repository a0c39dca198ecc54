// The soak: many seeded games on every play scene and both menus with random input (keys,
// taps on buttons and elsewhere, joystick values, focus and background changes), checking
// the game's invariants in every frame's trace. Built with the address and undefined-
// behaviour sanitizers, it also finds memory faults, undefined arithmetic and leaks.
//
//   snake_soak [--seconds S] [--steps N] [--scenes play|all] [--first-seed N] [--scenes-dir DIR]
//
// Runs seeds one after another until S seconds have passed or N snake steps were taken.
// Exit status: 0 all held, 1 an invariant broke (the seed and frame are printed, and the
// same seed replays the same game), 2 a bad option, 3 a frame that never finished.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/assembly.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "game/register.h"
#include "game/rules/rules.h"

namespace {

using nlohmann::json;

struct SceneChoice {
    const char* name;
    bool adFree;
};

constexpr SceneChoice kPlayScenes[] = {
    {"MapEasy", false}, {"MapHard", false}, {"PlayinScene", false}, {"PlayinScene", true}};
constexpr SceneChoice kMenus[] = {{"NewMainMenu", false}, {"SettingsScene", false}};

// A frame that takes this long has hung: even the sanitized build runs hundreds a second.
constexpr unsigned kHangSeconds = 30;

volatile std::sig_atomic_t gSeed = 0;
volatile std::sig_atomic_t gFrame = 0;

void onHang(int) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "soak: HANG: seed %d, frame %d did not finish in %u s\n",
                                static_cast<int>(gSeed), static_cast<int>(gFrame), kHangSeconds);
    if (n > 0) (void)!::write(2, line, static_cast<std::size_t>(n));
    ::_exit(3);
}

struct Totals {
    long seeds = 0;
    long frames = 0;
    long steps = 0;
    long gamesOver = 0;
    long sceneChanges = 0;
};

using Cell = std::pair<int, int>;

Cell cellOf(const json& c) { return {c[0].get<int>(), c[1].get<int>()}; }

bool shownHas(const json& frame, const char* name) {
    for (const auto& s : frame["shown"])
        if (s == name) return true;
    return false;
}

// Returns what is wrong with the frame, or nothing. A scene loaded at the end of the frame
// has not started yet: its board is still empty, so only the scene itself is checked.
std::string brokenInvariant(const json& f, bool loadedThisFrame) {
    if (!f["scene"].is_string() || f["scene"].get<std::string>().empty()) return "a frame without a scene";
    auto distinct = [](const json& cells) {
        std::set<Cell> seen;
        for (const auto& c : cells)
            if (!seen.insert(cellOf(c)).second) return false;
        return true;
    };
    if (loadedThisFrame) return "";
    if (f.contains("menu") && f["menu"].contains("snake") && !distinct(f["menu"]["snake"]))
        return "the menu snake covers a cell twice";
    if (!f.contains("map")) return "";
    const auto& m = f["map"];
    if (m["snake"].empty()) return "a started map without a snake";
    const long gx = m["gridBounds"][0], gy = m["gridBounds"][1];
    if (!distinct(m["snake"])) return "the snake covers a cell twice";
    for (const auto& c : m["snake"])
        if (c[0] < 0 || c[0] >= gx || c[1] < 0 || c[1] >= gy) return "a snake cell off the board";
    if (m["open"].get<long>() + static_cast<long>(m["snake"].size()) != gx * gy)
        return "open cells plus the snake do not make the board";
    std::set<Cell> fruits;
    for (const auto& c : m["fruits"]) {
        if (cellOf(c) == Cell{-1, -1}) continue;  // no free cell for it just now
        if (!fruits.insert(cellOf(c)).second) return "two fruits on one cell";
    }
    const bool over = !m["alive"].get<bool>() || shownHas(f, "gameOverScene");
    if ((over || shownHas(f, "pausedMenu")) && f["timeScale"].get<double>() != 0.0)
        return "game time runs while the game is paused or over";
    return "";
}

// Random input as a player's thumbs give it; every so often it steers toward a fruit, so that
// snakes grow long and boards fill up.
class Player {
public:
    explicit Player(std::uint64_t seed) : random_(seed * 7919 + 1), greedy_(seed % 2 == 0) {}

    engine::FrameInput next(const json& last) {
        engine::FrameInput in;
        // In play, interruptions are rare enough for snakes to grow; on every other screen
        // (menus, paused, game over) buttons are tapped often, so that play soon resumes.
        const bool playing = last.contains("map") && last["timeScale"] == 1.0;
        const int roll = random_.range(0, playing ? 10000 : 1000);
        if (roll < 80) {
            in.press(kArrows[random_.range(0, 4)]);
        } else if (roll < 82) {
            in.press(random_.range(0, 2) ? engine::Key::Escape : engine::Key::Back);
        } else if (roll < 132) {
            tapButton(last, in);
        } else if (roll < 136) {
            tap(in, static_cast<float>(random_.range(-20, 740)), static_cast<float>(random_.range(-20, 1300)));
        } else if (roll < 146) {
            in.joystickSet = true;
            const bool centre = random_.range(0, 3) == 0;
            in.joystickH = centre ? 0 : static_cast<float>(random_.range(-100, 101)) / 100;
            in.joystickV = centre ? 0 : static_cast<float>(random_.range(-100, 101)) / 100;
        } else if (roll < 148) {
            static const engine::Lifecycle kEvents[] = {engine::Lifecycle::FocusLost, engine::Lifecycle::FocusGained,
                                                        engine::Lifecycle::Background, engine::Lifecycle::Foreground};
            in.lifecycle.push_back(kEvents[random_.range(0, 4)]);
        } else if (playing && roll < 1000) {
            in.press(kArrows[random_.range(0, 4)]);
        } else if (playing && greedy_ && roll < 4000) {
            steer(last["map"], in);
        }
        return in;
    }

private:
    static constexpr engine::Key kArrows[] = {engine::Key::Up, engine::Key::Down, engine::Key::Left,
                                              engine::Key::Right};

    void tap(engine::FrameInput& in, float x, float y) {
        in.pointers.push_back({engine::PointerEvent::Type::Down, 1, x, y});
        in.pointers.push_back({engine::PointerEvent::Type::Up, 1, x, y});
    }

    void tapButton(const json& last, engine::FrameInput& in) {
        const auto& buttons = last["buttons"];
        if (buttons.empty()) return;
        const auto& r = buttons[static_cast<std::size_t>(random_.range(0, static_cast<int>(buttons.size())))]["rect"];
        const float u = static_cast<float>(random_.range(10, 91)) / 100,
                    v = static_cast<float>(random_.range(10, 91)) / 100;
        tap(in, r[0].get<float>() + u * r[2].get<float>(), r[1].get<float>() + v * r[3].get<float>());
    }

    void steer(const json& m, engine::FrameInput& in) {
        if (m["snake"].empty()) return;
        const Cell head = cellOf(m["snake"].back());
        Cell target{-1, -1};
        for (const auto& c : m["fruits"])
            if (cellOf(c) != Cell{-1, -1}) target = cellOf(c);
        if (target == Cell{-1, -1}) return;
        std::set<Cell> body;
        for (const auto& c : m["snake"]) body.insert(cellOf(c));
        const int gx = m["gridBounds"][0], gy = m["gridBounds"][1];
        static const std::pair<engine::Key, Cell> kSteps[] = {{engine::Key::Up, {0, 1}},
                                                              {engine::Key::Down, {0, -1}},
                                                              {engine::Key::Left, {-1, 0}},
                                                              {engine::Key::Right, {1, 0}}};
        int best = 1 << 30;
        for (const auto& [key, d] : kSteps) {
            const Cell n{head.first + d.first, head.second + d.second};
            if (n.first < 1 || n.first >= gx - 1 || n.second < 1 || n.second >= gy || body.count(n)) continue;
            const int dist = std::abs(n.first - target.first) + std::abs(n.second - target.second);
            if (dist < best) {
                best = dist;
                in = engine::FrameInput{};
                in.press(key);
            }
        }
    }

    game::rules::Rng random_;
    bool greedy_;
};

int usage(const char* why) {
    std::cerr
        << "snake_soak: " << why << "\n"
        << "usage: snake_soak [--seconds S] [--steps N] [--scenes play|all] [--first-seed N] [--scenes-dir DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    long stepGoal = -1;
    bool menusToo = true;
    long seed = 1;
    std::string scenesDir = SNAKE_SOURCE_SCENES;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage(("missing value after " + a).c_str());
        const std::string v = argv[++i];
        if (a == "--seconds")
            seconds = std::atof(v.c_str());
        else if (a == "--steps")
            stepGoal = std::atol(v.c_str());
        else if (a == "--scenes" && (v == "play" || v == "all"))
            menusToo = v == "all";
        else if (a == "--first-seed")
            seed = std::atol(v.c_str());
        else if (a == "--scenes-dir")
            scenesDir = v;
        else
            return usage(("unknown option " + a + " " + v).c_str());
    }
    std::vector<SceneChoice> scenes(std::begin(kPlayScenes), std::end(kPlayScenes));
    if (menusToo) scenes.insert(scenes.end(), std::begin(kMenus), std::end(kMenus));

    std::signal(SIGALRM, onHang);
    Totals t;
    const auto began = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };
    static const double kFrameTimes[] = {1.0 / 60, 1.0 / 30, 1.0 / 20, 0.1};
    for (; elapsed() < seconds && (stepGoal < 0 || t.steps < stepGoal); ++seed) {
        const SceneChoice& choice = scenes[static_cast<std::size_t>(seed) % scenes.size()];
        app::GameSetup setup;
        setup.sceneDirs = {scenesDir};
        if (choice.adFree) setup.sceneDirs.insert(setup.sceneDirs.begin(), std::string(scenesDir) + "/adfree");
        setup.seed = static_cast<std::uint64_t>(seed);
        setup.logToStderr = false;
        setup.ads = game::makeAdService(choice.adFree, seed % 3 == 0);
        const auto made = app::makeEngine(std::move(setup));
        engine::Engine& e = *made;
        gSeed = static_cast<int>(seed);
        Player player(static_cast<std::uint64_t>(seed));
        const double dt = kFrameTimes[seed % 4];
        const long frames = 3000 + (seed * 2654435761L) % 9000;
        json last;
        Cell lastHead{-1, -1};
        bool wasOver = false;
        try {
            e.loadFirstScene(choice.name);
            for (long f = 0; f < frames; ++f) {
                gFrame = static_cast<int>(f);
                // A new scene object means a scene was loaded at the end of this frame.
                const engine::Scene* before = &e.scene();
                ::alarm(kHangSeconds);
                e.frame(dt, f == 0 ? engine::FrameInput{} : player.next(last));
                ::alarm(0);
                const bool loaded = &e.scene() != before;
                last = e.traceFrame();
                ++t.frames;
                if (auto what = brokenInvariant(last, loaded); !what.empty()) {
                    std::cerr << "soak: BROKEN: " << what << ": seed " << seed << ", scene " << choice.name
                              << (choice.adFree ? " (ad-free)" : "") << ", dt " << dt << ", frame " << f << "\n"
                              << last.dump() << "\n";
                    return 1;
                }
                if (loaded) {
                    ++t.sceneChanges;
                    lastHead = {-1, -1};
                }
                if (last.contains("map") && !last["map"]["snake"].empty()) {
                    // At most one step a frame: a new head cell is one step.
                    const Cell head = cellOf(last["map"]["snake"].back());
                    if (head != lastHead && lastHead != Cell{-1, -1}) ++t.steps;
                    lastHead = head;
                }
                const bool over = shownHas(last, "gameOverScene");
                if (over && !wasOver) ++t.gamesOver;
                wasOver = over;
            }
        } catch (const engine::SceneError& err) {
            std::cerr << "soak: BROKEN: a shipped scene failed to load: " << err.what() << " (seed " << seed << ")\n";
            return 1;
        }
        ++t.seeds;
    }
    std::printf(
        "soak: %ld seeds, %ld frames, %ld snake steps, %ld games over, %ld scene loads in %.0f s; 0 broken "
        "invariants\n",
        t.seeds, t.frames, t.steps, t.gamesOver, t.sceneChanges, elapsed());
    return 0;
}
