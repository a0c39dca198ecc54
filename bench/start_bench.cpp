// A start as every platform makes one: the engine from the assembly (its behaviours registered,
// its clips made, the stored choices applied) and the Hard map's scene loaded, beside the floor of
// that start, the map's scene file read and parsed alone. Every engine holds its own registry and
// clips, so this is the cost a verifier or a test pays for each engine it makes.
// Run: make bench (or build/release/snake_bench --benchmark_filter=Start).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/assembly.h"
#include "game/gameplay/map_controller.h"

namespace {

void BM_StartEngineOnMap(benchmark::State& state) {
    long loaded = 0;
    for (auto _ : state) {
        app::GameSetup setup;
        setup.sceneDirs = {SNAKE_SOURCE_SCENES};
        setup.logToStderr = false;
        auto e = app::makeEngine(std::move(setup));
        e->loadFirstScene("MapHard");
        loaded += e->findObjectOfType<game::MapController>() != nullptr;
    }
    if (loaded != static_cast<long>(state.iterations())) state.SkipWithError("the map did not load");
}
BENCHMARK(BM_StartEngineOnMap)->Unit(benchmark::kMicrosecond);

// The floor: the same scene's file read and parsed into a document, and nothing else.
void BM_StartFloorSceneParse(benchmark::State& state) {
    long objects = 0;
    for (auto _ : state) {
        std::ifstream in(std::string(SNAKE_SOURCE_SCENES) + "/MapHard.json", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto doc = nlohmann::json::parse(text);
        objects += doc.contains("objects") && !doc["objects"].empty();
    }
    if (objects != static_cast<long>(state.iterations())) state.SkipWithError("the scene file did not parse");
}
BENCHMARK(BM_StartFloorSceneParse)->Unit(benchmark::kMicrosecond);

}  // namespace
