// How the program is put together, the same for the window, headless runs, the browser and the
// tests: one function builds the engine from a small setup, and one function runs a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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
