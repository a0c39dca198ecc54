// The class-wide values: the score counters, the tick rates, the steering choice and the music
// keeper. Each is shared by every object of its class for as long as the program runs, across
// scene loads, but they live in one object that the engine owns, so two engines in one process,
// a test's or a replay's beside a game's, share nothing.
#pragma once

#include <array>

#include "engine/engine.h"
#include "game/maps.h"
#include "game/online/online.h"
#include "game/replay/replay_state.h"

namespace game {

class MusicScript;

inline constexpr float kStartUpdatesPerSecond = 10;

// The class-wide values of one map: its score label class's counter (`scoreValue`, named
// `scoreValue2` in `ultraScore`) and its controller class's `updatesPerSecond`.
struct MapClassValues {
    int scoreValue = 0;
    float updatesPerSecond = kStartUpdatesPerSecond;
};

// The player's steering choice, the settings screen's class-wide values: every map reads them
// when its scene starts. They hold the arrow buttons until something sets them.
struct controllerSelect {     // NOLINT(readability-identifier-naming): the game's own name
    int controllerX = 0;      // 1 joystick, 0 arrow buttons
    bool controller = false;  // true for the joystick
};

struct GameState : engine::GameState {
    std::array<MapClassValues, kMapCount> maps{};
    controllerSelect steering;
    float mainSnakeUpdatesPerSecond = kStartUpdatesPerSecond;  // the menu's demonstration snake
    // The music object that outlives scene loads, or none.
    MusicScript* musicKeeper = nullptr;
    // The replays: the game to play back next, the last one recorded.
    replay::ReplayState replay;
    // The leaderboard's client and what it is doing.
    online::OnlineState online;

    MapClassValues& of(const MapRow& row) { return maps[mapIndex(row)]; }
};

inline GameState& gameState(engine::Engine& e) { return e.state<GameState>(); }

}  // namespace game
