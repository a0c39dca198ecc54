// Replays: the size of the code of bot-played games of several lengths, the time to encode,
// decode and verify the longest, and to make it into the timeline a map races. Run: make bench
// (or build/release/snake_bench --benchmark_filter='Replay|Race'). The sizes are printed first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <utility>

#include "app/verify.h"
#include "support/bot.h"
#include "support/harness.h"

namespace {

using testing_support::Bot;
using testing_support::Harness;

const std::filesystem::path kScenes = SNAKE_SOURCE_SCENES;

// A game the bot plays with the arrow keys on Hard for `minutes` of game time, eating until a
// score at which the snake is long and quick, then steering round the fruit to stay alive.
// Left unfinished when time is up, as a player who stops.
game::replay::Replay botGame(double minutes) {
    Harness h("MapHard", 42);
    Bot bot(300, 1L << 40);
    const double start = h.e->clock.gameTime;
    while (!h.map().gameIsOver() && h.e->clock.gameTime - start < minutes * 60) h.frame(bot.next(h.map()));
    return h.map().record();
}

const game::replay::Replay& game(double minutes) {
    static std::map<double, game::replay::Replay> games;
    auto it = games.find(minutes);
    if (it == games.end()) it = games.emplace(minutes, botGame(minutes)).first;
    return it->second;
}

// The sizes, printed once before the first row: what a share link costs.
void printSizes() {
    static bool printed = false;
    if (std::exchange(printed, true)) return;
    std::printf("replay code sizes (bot on Hard; limits 1,000 characters for 3 minutes, 2,000 for 10):\n");
    for (const double minutes : {1.0, 3.0, 10.0}) {
        const auto& r = game(minutes);
        const auto code = game::replay::encode(r);
        std::printf("  %4.0f min: %6zu steps, %4zu turns, %3zu rainbow times, score %4d: %5zu characters\n", minutes,
                    r.steps.size(),
                    static_cast<std::size_t>(
                        std::count_if(r.steps.begin() + 1, r.steps.end(),
                                      [&, i = std::size_t{0}](engine::Vec2i d) mutable { return d != r.steps[i++]; })),
                    r.expiries.size(), app::verifyReplay(r, kScenes).score, code.size());
    }
}

void ReplayEncode10Minutes(benchmark::State& state) {
    printSizes();
    const auto& r = game(10);
    for (auto _ : state) benchmark::DoNotOptimize(game::replay::encode(r));
}
BENCHMARK(ReplayEncode10Minutes)->Unit(benchmark::kMicrosecond);

void ReplayDecode10Minutes(benchmark::State& state) {
    const auto code = game::replay::encode(game(10));
    for (auto _ : state) benchmark::DoNotOptimize(game::replay::decode(code));
}
BENCHMARK(ReplayDecode10Minutes)->Unit(benchmark::kMicrosecond);

// The whole verifier: an engine of its own, the scene loaded, and one frame per step.
void ReplayVerify(benchmark::State& state) {
    const auto& r = game(static_cast<double>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(app::verifyReplay(r, kScenes));
    state.counters["steps"] = static_cast<double>(r.steps.size());
}
BENCHMARK(ReplayVerify)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

// What a map with a best run spends at its start to race it: the run played again headless into
// its timeline. Side by side with ReplayVerify/10, which plays the same game without keeping it.
void RaceTimeline10Minutes(benchmark::State& state) {
    const auto& r = game(10);
    std::size_t steps = 0;
    for (auto _ : state) {
        const auto race = app::raceOf(r, {kScenes});
        steps = race ? race->steps() : 0;
        benchmark::DoNotOptimize(race);
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["KiB"] = static_cast<double>(steps * sizeof(game::replay::RaceStep)) / 1024;
}
BENCHMARK(RaceTimeline10Minutes)->Unit(benchmark::kMillisecond);

}  // namespace
