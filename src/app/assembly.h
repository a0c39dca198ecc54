// How the program is put together, the same for the window, headless runs, the browser and the
// tests: one function builds the engine from a small setup, and one function runs a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/frame_cache.h"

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
// address. Both programs turn it into their setup here, so they assemble alike.
struct RunChoices {
    std::filesystem::path scenes;  // the scenes folder; the ad-free edition's own come first
    bool adFree = false;
    bool adsFail = false;               // every advertising request fails
    std::optional<std::uint64_t> seed;  // none: from the clock
    bool verbose = false;               // the debug log goes to standard error too
    engine::Vec2i canvas = engine::kDesignCanvas;
};

// The setup for a run; the store and the audio backend are the platform's to add.
GameSetup setupFor(const RunChoices& run);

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
