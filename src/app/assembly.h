// How the program is put together, the same for the window, headless runs, the browser and the
// tests: one function builds the engine from a small setup, and one function runs a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/frame_cache.h"
#include "engine/store.h"
#include "game/replay/replay_state.h"

namespace app {

// What differs between the ways the game runs; everything else is assembled alike.
struct GameSetup {
    std::vector<std::filesystem::path> sceneDirs;  // searched in order
    std::uint64_t seed = 1;
    std::unique_ptr<engine::Store> store;         // none: settings kept in memory
    std::unique_ptr<engine::AudioBackend> audio;  // none: silent
    std::unique_ptr<engine::AdService> ads;       // none: the house-ad service
    bool logToStderr = true;
    engine::Vec2i canvas = engine::kDesignCanvas;  // the logical canvas: 720 wide, as tall as the screen's shape asks
};

// What a player's run chooses: natively from the command line, in the browser from the page's
// address. Both programs fill it and start here, so they start alike.
struct RunChoices {
    std::filesystem::path scenes;  // the scenes folder; the ad-free edition's own come first
    bool adFree = false;
    bool adsFail = false;               // every advertising request fails
    std::optional<std::uint64_t> seed;  // none: from the clock
    bool verbose = false;               // the debug log goes to standard error too
    engine::Vec2i canvas = engine::kDesignCanvas;
    std::string firstScene = "NewMainMenu";
    // A shared run to open in (a link, a file): played in the edition it was recorded in, on its
    // map, when it can be played; otherwise the main menu opens and says why.
    std::optional<std::string> replayCode;
    // Where that run's map is read from to check it; empty: the shipped configuration.
    std::filesystem::path replayScenes;
};

// The setup for a run; the store and the audio backend are the platform's to add.
GameSetup setupFor(const RunChoices& run);

// What the game asks of any settings store: the values it accepts, the keys that hold text and
// how two copies of a store are merged.
struct StoreRules {
    engine::Store::Accept accept;
    engine::Store::TextRule text;
    engine::Store::MergeRule merge;
};
StoreRules storeRules();

// What a platform brings besides its choices; any part may be left out.
struct PlatformParts {
    std::function<std::unique_ptr<engine::Store>(StoreRules)> store;  // none (or none made): memory
    std::unique_ptr<engine::AudioBackend> audio;                      // none: silent
    // What SHARE does with a run's line and code; none: nothing is offered.
    std::function<game::replay::Shared(const std::string& line, const std::string& code)> share;
};

// The first scene a start opens, with the run it plays back, or why the run asked for is not.
struct Opening {
    std::string scene;
    std::optional<game::replay::Playback> replay;
    std::string refusal;
};

// A run started: the engine, ready for the platform's own hooks, and what it opens on.
struct Started {
    std::unique_ptr<engine::Engine> engine;
    Opening opening;
};

// The one start of every platform: the run asked for checked, the setup, the engine with the
// platform's parts. The first scene is opened by openFirstScene once the platform's hooks are in.
Started startRun(RunChoices run, PlatformParts parts);

// Loads the opening's scene (throws SceneError when it cannot), with its run pending; a refusal
// is then said by `refused`, as the platform says it.
void openFirstScene(engine::Engine& e, Opening opening,
                    const std::function<void(engine::Engine&, const std::string& why)>& refused);

// The engine with the game's behaviours registered, its sounds and its stored choices.
std::unique_ptr<engine::Engine> makeEngine(GameSetup setup);

// The longest step a real-time driver lets one frame take: a long stall (a dragged window, a
// sleeping laptop, a hidden tab) must not make the snake leap.
inline constexpr double kLongestFrameStep = 0.1;

// One frame as every driver runs it: the frame's rules, then the picture when there is a drawer
// (headless runs have none). With a cache, a picture like the last one is not drawn again.
// Returns whether a new picture was drawn, and so whether there is anything to present.
bool runFrame(engine::Engine& e, double dt, const engine::FrameInput& input, engine::Drawer* drawer,
              engine::FrameCache* cache = nullptr);

}  // namespace app
