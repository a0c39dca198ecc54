// Loading the largest scene file the game reads (just under 16 MiB) that it must refuse, beside a
// plain parse of the same text by the JSON library: the loader's time should stay a small
// multiple of the parse, linear in the file, well under a second.
// Run: make bench (or build/release/snake_bench --benchmark_filter=LargestScene).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/assembly.h"
#include "engine/fields.h"
#include "engine/scene_loader.h"
#include "support/harness.h"

namespace {

// Objects of the smallest kind, {"name":"oN"}, until the file is as large as a scene may be.
const std::string& largestScene() {
    static const std::string text = [] {
        std::string t = "{\"objects\":[";
        for (int i = 0; t.size() + 32 < engine::kMaxSceneFileBytes; ++i) {
            if (i > 0) t += ',';
            t += "{\"name\":\"o";
            t += std::to_string(i);
            t += "\"}";
        }
        return t + "]}";
    }();
    return text;
}

void BM_LargestSceneRefused(benchmark::State& state) {
    testing_support::TempDir dir;
    dir.write("Largest.json", largestScene());
    app::GameSetup setup;
    setup.sceneDirs = {dir.path};
    setup.logToStderr = false;
    auto e = app::makeEngine(std::move(setup));
    int refused = 0;
    for (auto _ : state) {
        try {
            e->loadFirstScene("Largest");
        } catch (const engine::SceneError&) {
            ++refused;
        }
    }
    if (refused != static_cast<int>(state.iterations())) state.SkipWithError("the largest scene was not refused");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largestScene().size()));
}
BENCHMARK(BM_LargestSceneRefused)->Unit(benchmark::kMillisecond);

// The baseline: the same text parsed into a document and nothing else.
void BM_LargestScenePlainParse(benchmark::State& state) {
    const auto& text = largestScene();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LargestScenePlainParse)->Unit(benchmark::kMillisecond);

}  // namespace
