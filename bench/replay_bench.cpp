// Replays: the size of the code of bot-played games of several lengths, the time to encode,
// decode and verify the longest, and to make it into the timeline a map races. Run: make bench
// (or build/release/snake_bench --benchmark_filter='Replay|Race'). The sizes are printed first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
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
                    r.expiries.size(), app::verifyReplay(r).score, code.size());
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

// Verifying, three ways side by side on the same games: the floor (the moves applied to a
// snake on an occupancy grid, no fruit, no draw: what any verifier must at least do), the rules
// library (the verifier), and the engine playing the code back frame by frame (the verifier of
// old, as WATCH plays a run). Each row checks that its game played to the end of its moves.
// Read the rate counters as ratios against the floor's.
const std::vector<game::replay::Replay>& corpus() {
    static const std::vector<game::replay::Replay> games = [] {
        std::vector<game::replay::Replay> out;
        std::ifstream in(kScenes.parent_path() / "tests/replays/corpus.json");
        const auto doc = nlohmann::json::parse(in);
        for (const auto& g : doc["games"]) out.push_back(*game::replay::decode(g["code"].get<std::string>()).replay);
        return out;
    }();
    return games;
}

// The floor: a ring of cells and a grid of who is where, one step a move, the snake growing by
// one every eighth step as a fed one does. Returns the steps it took and what it met.
long floorWalk(const game::replay::Replay& r) {
    constexpr int kSide = 25;
    std::vector<unsigned char> grid(kSide * kSide, 0);
    std::vector<engine::Vec2i> ring(r.steps.size() + 1);
    std::size_t tail = 0, head = 0;
    ring[0] = {kSide / 2, kSide / 2};
    grid[static_cast<std::size_t>(ring[0].y * kSide + ring[0].x)] = 1;
    long taken = 0, met = 0;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        engine::Vec2i next = ring[head] + r.steps[i];
        next.x = (next.x % kSide + kSide) % kSide;
        next.y = (next.y % kSide + kSide) % kSide;
        if (i % 8 != 0) {
            grid[static_cast<std::size_t>(ring[tail].y * kSide + ring[tail].x)] = 0;
            ++tail;
        }
        auto& cell = grid[static_cast<std::size_t>(next.y * kSide + next.x)];
        met += cell;
        cell = 1;
        ring[++head] = next;
        ++taken;
    }
    benchmark::DoNotOptimize(met);
    return taken;
}

enum class Way { Floor, Rules, Engine };

void verifyRow(benchmark::State& state, const std::vector<const game::replay::Replay*>& games, Way way) {
    std::size_t steps = 0;
    for (const auto* r : games) steps += r->steps.size();
    if (steps == 0) state.SkipWithError("no moves to verify");
    for (auto _ : state) {
        long taken = 0;
        for (const auto* r : games) {
            if (way == Way::Floor) {
                taken += floorWalk(*r);
                continue;
            }
            const auto v = way == Way::Rules ? app::verifyReplay(*r) : app::verifyOnEngine(*r, kScenes);
            if (!v.error.empty()) state.SkipWithError(v.error.c_str());
            taken += v.steps;
        }
        if (taken < static_cast<long>(steps)) state.SkipWithError("a game did not play all its moves");
        benchmark::DoNotOptimize(taken);
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["verifications/s"] =
        benchmark::Counter(static_cast<double>(games.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void VerifyCorpus(benchmark::State& state) {
    std::vector<const game::replay::Replay*> games;
    for (const auto& r : corpus()) games.push_back(&r);
    verifyRow(state, games, static_cast<Way>(state.range(0)));
}
BENCHMARK(VerifyCorpus)->ArgName("floor0_rules1_engine2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void VerifyBotGame(benchmark::State& state) {
    verifyRow(state, {&game(static_cast<double>(state.range(0)))}, static_cast<Way>(state.range(1)));
}
BENCHMARK(VerifyBotGame)
    ->ArgNames({"minutes", "floor0_rules1_engine2"})
    ->ArgsProduct({{1, 10, 30}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// What a map with a best run spends at its start to race it: the run played again headless into
// its timeline. Side by side with VerifyBotGame/10 by the rules, which plays the same game
// without keeping it.
void RaceTimeline10Minutes(benchmark::State& state) {
    const auto& r = game(10);
    std::size_t steps = 0;
    for (auto _ : state) {
        const auto race = game::replay::makeRace(r);
        steps = race ? race->steps() : 0;
        benchmark::DoNotOptimize(race);
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["KiB"] = static_cast<double>(steps * sizeof(game::replay::RaceStep)) / 1024;
}
BENCHMARK(RaceTimeline10Minutes)->Unit(benchmark::kMillisecond);

}  // namespace
