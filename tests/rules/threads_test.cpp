// Many threads playing recordings through the rules library at once, as a server's verifiers
// do: built with ThreadSanitizer by `make test`, which fails on any race it reports, and each
// thread must reach exactly what one thread alone reaches.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "game/rules/classic.h"
#include "game/rules/run.h"

namespace {

using game::rules::Cell;

struct Recorded {
    const game::rules::Config* config;
    std::uint64_t seed;
    std::vector<Cell> steps;
    std::vector<std::uint32_t> expiries;
    bool over = false;
    int score = 0;
};

// A player that heads for the first fruit, until it meets its own body: a long game on a
// wrapping board.
// Its rainbow fruit goes at once, so that no wait is outstayed whatever the game's length.
Recorded record(const game::rules::Config& config, std::uint64_t seed, int steps) {
    Recorded r{&config, seed, {}, {0}, false, 0};
    game::rules::Game g(config, seed);
    g.expireRainbow();
    const Cell bounds = g.bounds();
    auto wrap = [&](Cell c) { return Cell{(c.x + bounds.x) % bounds.x, (c.y + bounds.y) % bounds.y}; };
    auto free = [&](Cell c) { return std::find(g.snake().begin(), g.snake().end(), wrap(c)) == g.snake().end(); };
    for (int i = 0; i < steps && !g.over(); ++i) {
        const Cell h = g.head(), f = g.fruits()[0];
        const Cell towards = f.x > h.x ? Cell{1, 0} : f.x < h.x ? Cell{-1, 0} : f.y > h.y ? Cell{0, 1} : Cell{0, -1};
        // Towards the fruit when that cell is free, else any free turn.
        for (const Cell d : {towards, Cell{0, 1}, Cell{1, 0}, Cell{0, -1}, Cell{-1, 0}}) {
            if (game::rules::applyTurn(d, g.direction(), g.oldDir()) != d || !free(h + d)) continue;
            g.steer(d);
            break;
        }
        r.steps.push_back(g.direction());
        const auto ev = g.step();
        // A rainbow fruit that comes goes again before the next step.
        if (ev.rainbowPlaced) {
            g.expireRainbow();
            r.expiries.push_back(static_cast<std::uint32_t>(g.steps()));
        }
    }
    // The end and its score, as a game that ends claims them.
    r.over = g.over();
    r.score = r.over ? g.score() : 0;
    return r;
}

game::rules::Outcome play(const Recorded& r) {
    return game::rules::play(*r.config, r.seed,
                             {.steps = r.steps, .expiries = r.expiries, .claimsOver = r.over, .claimedScore = r.score});
}

}  // namespace

int main() {
    std::vector<Recorded> games;
    for (std::uint64_t seed = 1; seed <= 6; ++seed)
        games.push_back(record(*game::rules::classicConfig("MapEasy"), seed, 3000));
    std::vector<game::rules::Outcome> alone;
    for (const auto& g : games) alone.push_back(play(g));
    int failures = 0;
    for (std::size_t i = 0; i < games.size(); ++i)
        if (!alone[i].refused.empty() || alone[i].steps == 0) {
            std::printf("game %zu does not play: %s\n", i, alone[i].refused.c_str());
            ++failures;
        }
    constexpr int kThreads = 8;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread also reads the shared table, made on first use.
            for (int round = 0; round < 10; ++round)
                for (std::size_t i = 0; i < games.size(); ++i) {
                    const auto o = play(games[i]);
                    wrong[static_cast<std::size_t>(t)] += o.finalHash != alone[i].finalHash ||
                                                          o.score != alone[i].score ||
                                                          game::rules::classicConfig("MapHard") == nullptr;
                }
        });
    for (auto& t : threads) t.join();
    for (const int w : wrong) failures += w;
    long steps = 0;
    for (const auto& o : alone) steps += o.steps;
    std::printf("%d threads verified %zu games (%ld steps) 10 times each: %d failures\n", kThreads, games.size(), steps,
                failures);
    if (steps < 2000) ++failures;
    return failures == 0 ? 0 : 1;
}
