// One frame of play drawn as the window draws it on a software rasteriser: recorded, compared
// with the last one and redrawn only where it changed, into a window-sized surface. The rows
// differ in the snake's length only, so their ratio is what a long snake costs over a short one.
// Run: make bench (or build/release/snake_bench --benchmark_filter=KeptFrame).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/frame_cache.h"
#include "support/harness.h"
#include "support/software_screen.h"

namespace {

using testing_support::Harness;

// The Easy board with a snake that grows to `cells` cells from its start, winding up and down
// the board as the window benchmark steers it: a column up, a step right, a column down.
struct WindingSnake {
    int cells;
    testing_support::TempDir dir;
    std::unique_ptr<Harness> h;
    long frame = 0;

    explicit WindingSnake(int length) : cells(length) {
        testing_support::writeLongSnakeEasy(dir, length);
        h = std::make_unique<Harness>("MapEasy", 5, std::vector<std::filesystem::path>{dir.path});
        while (alive() && static_cast<int>(h->map().snakeCells().size()) < cells) step();
    }
    // Columns of a dozen cells or so: the sixteen across the board hold more than the snake, so
    // it never meets itself where the board wraps.
    void step() { h->frame(testing_support::windingKeys(++frame, 90)); }
    bool alive() const { return h->map().isAlive(); }
};

// One frame of play and its drawing; false when nothing changed. Apart from the benchmark's
// loop, so that a profiler can count it alone (valgrind --toggle-collect='*keptFrame*').
[[gnu::noinline]] bool keptFrame(WindingSnake& snake, engine::FrameCache& cache,
                                 testing_support::SoftwareScreen& screen) {
    snake.step();
    if (!cache.draw(*snake.h->e, *screen.drawer)) return false;
    SDL_RenderFlush(screen.renderer);
    return true;
}

void BM_KeptFrame(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    SDL_Init(0);
    auto snake = std::make_unique<WindingSnake>(cells);
    // Drawn straight into the surface, as the window draws on a software rasteriser.
    testing_support::SoftwareScreen screen(snake->h->e->screenSize(), platform::sdl::kDefaultFontRegular,
                                           platform::sdl::kDefaultFontBold, true);
    if (!screen.drawer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    engine::FrameCache cache;
    double area = 0;
    long drawn = 0;
    for (auto _ : state) {
        if (keptFrame(*snake, cache, screen)) {
            ++drawn;
            for (const auto& r : cache.lastAreas()) area += r.w * r.h;
        }
        if (!snake->alive()) {
            state.PauseTiming();
            snake = std::make_unique<WindingSnake>(cells);
            cache.invalidate();
            state.ResumeTiming();
        }
    }
    state.counters["cells"] = cells;
    // Canvas pixels redrawn per frame drawn (the canvas has 720 x 1280).
    state.counters["area"] = drawn ? area / static_cast<double>(drawn) : 0;
}
// A fixed count of frames, the same ones every run, so that a profiler's counts compare.
BENCHMARK(BM_KeptFrame)->Arg(5)->Arg(120)->Iterations(1500)->Unit(benchmark::kMicrosecond);

}  // namespace
