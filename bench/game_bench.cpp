// Speed of the step and of one headless frame on a 25 x 25 board with a long snake.
// Run: make bench (or build/release/snake_bench --benchmark_filter=Step).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include "support/harness.h"

namespace {

using game::Vec2i;
using testing_support::Harness;

// A closed path over the 24 x 24 cells at the board's bottom left, so that a snake shorter
// than it can run round for ever without biting itself.
std::vector<Vec2i> cycle() {
    std::vector<Vec2i> path;
    for (int x = 0; x < 24; ++x) path.push_back({x, 0});
    for (int y = 1; y < 24; ++y)
        for (int i = 0; i < 23; ++i) path.push_back({y % 2 ? 23 - i : 1 + i, y});
    for (int y = 23; y >= 1; --y) path.push_back({0, y});
    return path;
}

// The Easy rules on a 25 x 25 board with a snake that grows to `length` cells.
struct LongSnake {
    testing_support::TempDir dir;
    std::unique_ptr<Harness> h;
    std::vector<Vec2i> path = cycle();
    std::size_t at = 0;

    explicit LongSnake(int length) {
        std::ifstream in(std::filesystem::path(SNAKE_SOURCE_SCENES) / "MapEasy.json");
        auto scene = nlohmann::json::parse(in);
        for (auto& o : scene["objects"])
            if (o.value("name", "") == "GameController") {
                auto& f = o["behaviours"][0];
                f["gridSize"] = 24.0;
                f["cikis"] = 25;
                f["excessLength"] = length;
            }
        dir.write("MapEasy.json", scene.dump());
        h = std::make_unique<Harness>("MapEasy", 1, std::vector<std::filesystem::path>{dir.path});
        h->e->setTimeScale(0);
        h->run(1);
        h->e->setTimeScale(0);  // the benchmark moves the snake itself
        // Join the path where the head stands, so the snake follows it from there.
        at = static_cast<std::size_t>(std::find(path.begin(), path.end(), h->map().head()) - path.begin()) + 1;
        while (h->map().isAlive() && static_cast<int>(h->map().snakeCells().size()) < length) step();
    }
    void step() { h->map().MoveSnakeHead(path[at++ % path.size()]); }
};

void BM_Step(benchmark::State& state) {
    auto snake = std::make_unique<LongSnake>(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        snake->step();
        if (!snake->h->map().isAlive() || snake->h->map().snakeCells().size() > 560) {
            state.PauseTiming();
            snake = std::make_unique<LongSnake>(static_cast<int>(state.range(0)));
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_Step)->Arg(50)->Arg(400);

void BM_HeadlessFrame(benchmark::State& state) {
    LongSnake snake(400);
    snake.h->e->setTimeScale(1);
    const bool withTrace = state.range(0) != 0;
    std::size_t bytes = 0;
    if (withTrace) snake.h->e->onTrace = [&](const nlohmann::json& f) { bytes += f.dump().size(); };
    for (auto _ : state) {
        snake.h->frame({});
        if (!snake.h->map().isAlive()) snake.h->e->setTimeScale(0);
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_HeadlessFrame)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
