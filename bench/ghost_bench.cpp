// What racing the best run adds to a frame of play, drawn as the window draws it on a software
// rasteriser (recorded, compared with the last one, redrawn only where it changed): the same
// game, steered the same way, with the same best run stored, and the GHOST switch on or off. The
// row with the switch off is the floor; the ratio of the rows is the ghost's cost.
// Run: make bench (or build/release/snake_bench --benchmark_filter=GhostFrame).
#include <benchmark/benchmark.h>

#include <climits>
#include <fstream>
#include <memory>

#include "engine/frame_cache.h"
#include "support/bot.h"
#include "support/harness.h"
#include "support/software_screen.h"

namespace {

using testing_support::Harness;

// Easy, with a ten-minute-class run of the corpus stored as its best, played by the bot.
struct Racing {
    std::unique_ptr<Harness> h;
    testing_support::Bot bot{INT_MAX, 3000};

    explicit Racing(bool ghost) {
        auto store = std::make_unique<engine::MemoryStore>();
        std::ifstream corpus(std::filesystem::path(SNAKE_SOURCE_SCENES).parent_path() / "tests/replays/corpus.json");
        const auto games = nlohmann::json::parse(corpus)["games"];
        for (const auto& game : games)
            if (game["name"] == "easy-60fps-long") store->setText("bestRun.MapEasy", game["code"]);
        store->set("ghost", ghost ? 1 : 0);
        h = std::make_unique<Harness>("MapEasy", 9, std::vector<std::filesystem::path>{SNAKE_SOURCE_SCENES}, nullptr,
                                      std::move(store));
    }
    bool racing() const { return game::gameState(*h->e).replay.pace.has_value(); }
    bool over() const { return h->map().gameIsOver(); }
};

[[gnu::noinline]] bool racingFrame(Racing& r, engine::FrameCache& cache, testing_support::SoftwareScreen& screen) {
    r.h->frame(r.bot.next(r.h->map()));
    if (!cache.draw(*r.h->e, *screen.drawer)) return false;
    SDL_RenderFlush(screen.renderer);
    return true;
}

void BM_GhostFrame(benchmark::State& state) {
    const bool ghost = state.range(0) != 0;
    SDL_Init(0);
    auto racing = std::make_unique<Racing>(ghost);
    testing_support::SoftwareScreen screen(racing->h->e->screenSize(), platform::sdl::kDefaultFontRegular,
                                           platform::sdl::kDefaultFontBold, true);
    if (!screen.drawer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    engine::FrameCache cache;
    long frames = 0, raced = 0;
    for (auto _ : state) {
        racingFrame(*racing, cache, screen);
        ++frames;
        raced += racing->racing() ? 1 : 0;
        if (racing->over()) {
            state.PauseTiming();
            racing = std::make_unique<Racing>(ghost);
            cache.invalidate();
            state.ResumeTiming();
        }
    }
    // The row measures what it says: the race ran through (nearly) every frame with the switch
    // on, and never with it off.
    const double share = frames ? static_cast<double>(raced) / static_cast<double>(frames) : 0;
    if (ghost ? share < 0.9 : raced != 0)
        state.SkipWithError(("the race was not shown as the row says: " + std::to_string(share)).c_str());
    state.counters["raced"] = share;
}
// A fixed count of frames, the same ones every run, each row beside the other.
BENCHMARK(BM_GhostFrame)->Arg(0)->Arg(1)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
