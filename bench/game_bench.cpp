// Speed of the step and of one headless frame with a long snake (a 25 x 25 board up to 400
// cells, larger boards for longer snakes).
// Run: make bench (or build/release/snake_bench --benchmark_filter=Step).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include "support/harness.h"

namespace {

using game::Vec2i;
using testing_support::Harness;

// A closed path over the side x side cells at the board's bottom left (side even), so that a
// snake shorter than it can run round for ever without biting itself.
std::vector<Vec2i> cycle(int side) {
    std::vector<Vec2i> path;
    for (int x = 0; x < side; ++x) path.push_back({x, 0});
    for (int y = 1; y < side; ++y)
        for (int i = 0; i < side - 1; ++i) path.push_back({y % 2 ? side - 1 - i : 1 + i, y});
    for (int y = side - 1; y >= 1; --y) path.push_back({0, y});
    return path;
}

// The 25 x 25 board of the step figures, or the smallest square one whose path holds the snake
// with room to spare.
int sideFor(int length) {
    int side = 24;
    while (side * side < length + length / 20 + 2) side += 2;
    return side;
}

// The Easy rules on a square board with a snake that grows to `length` cells.
struct LongSnake {
    testing_support::TempDir dir;
    std::unique_ptr<Harness> h;
    std::vector<Vec2i> path;
    std::size_t at = 0;

    explicit LongSnake(int length) : path(cycle(sideFor(length))) {
        const int side = sideFor(length);
        std::ifstream in(std::filesystem::path(SNAKE_SOURCE_SCENES) / "MapEasy.json");
        auto scene = nlohmann::json::parse(in);
        for (auto& o : scene["objects"])
            if (o.value("name", "") == "GameController") {
                auto& f = o["behaviours"][0];
                f["gridSize"] = static_cast<double>(side);
                f["cikis"] = side + 1;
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
    // Fruit eaten on the way makes the snake longer than asked; past the path's spare room it
    // would bite itself.
    bool worn() const { return !h->map().isAlive() || h->map().snakeCells().size() + 1 >= path.size(); }
};

void BM_Step(benchmark::State& state) {
    auto snake = std::make_unique<LongSnake>(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        snake->step();
        if (snake->worn()) {
            state.PauseTiming();
            snake = std::make_unique<LongSnake>(static_cast<int>(state.range(0)));
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_Step)->Arg(50)->Arg(400);

// One headless frame with a snake of range(0) cells that steps every sixth frame, as at ten
// steps a second on a 60 Hz display; range(1) adds the trace.
void BM_HeadlessFrame(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    auto snake = std::make_unique<LongSnake>(length);
    const bool withTrace = state.range(1) != 0;
    std::size_t bytes = 0;
    auto trace = [&] {
        if (withTrace) snake->h->e->onTrace = [&](const nlohmann::json& f) { bytes += f.dump().size(); };
    };
    trace();
    int n = 0;
    for (auto _ : state) {
        if (++n % 6 == 0) snake->step();
        snake->h->frame({});
        if (snake->worn()) {
            state.PauseTiming();
            snake = std::make_unique<LongSnake>(length);
            trace();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["cells"] = length;
}
BENCHMARK(BM_HeadlessFrame)
    ->Args({3, 0})
    ->Args({50, 0})
    ->Args({400, 0})
    ->Args({1600, 0})
    ->Args({6400, 0})
    ->Args({400, 1});

}  // namespace

BENCHMARK_MAIN();
