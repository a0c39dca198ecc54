#include "game/replay/race.h"

#include <algorithm>

#include "game/replay/replay_rules.h"
#include "game/replay/replay_state.h"

namespace game::replay {

namespace {

constexpr double kSlack = 1e-6;
constexpr engine::Vec2i kHeadings[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};

std::uint8_t headingIndex(engine::Vec2i d) {
    for (std::uint8_t i = 0; i < 4; ++i)
        if (kHeadings[i] == d) return i;
    return 0;
}

}  // namespace

void Race::addStep(double at, engine::Vec2i head, engine::Vec2i direction, int length, int score) {
    steps_.push_back({at, static_cast<std::int16_t>(head.x), static_cast<std::int16_t>(head.y),
                      static_cast<std::uint16_t>(std::clamp(length, 0, 0xffff)), headingIndex(direction), score});
}

std::size_t Race::stepsBy(double seconds) const {
    // A step due within a hair of now has been taken, as the game's own waits count it.
    const double now = seconds + kSlack;
    // The steps are in time order: halve the range to the first one after now.
    std::size_t lo = 0, hi = steps_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (now < steps_[mid].at)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

engine::Vec2i Race::headingOf(std::size_t i) const { return kHeadings[steps_[i].heading & 3u]; }

std::vector<engine::Vec2i> Race::cellsAfter(std::size_t n) const {
    n = std::min(n, steps_.size());
    const std::size_t length = n == 0 ? start_.size() : steps_[n - 1].length;
    // The heads so far, the start body first; the snake is the last `length` of them.
    const std::size_t known = start_.size() + n;
    const std::size_t first = known - std::min(length, known);
    std::vector<engine::Vec2i> cells;
    cells.reserve(known - first);
    for (std::size_t i = first; i < known; ++i)
        cells.push_back(i < start_.size() ? start_[i]
                                          : engine::Vec2i{steps_[i - start_.size()].x, steps_[i - start_.size()].y});
    return cells;
}

std::shared_ptr<const Race> makeRace(const Replay& run) {
    std::string why;
    const auto config = configOf(run, why);
    if (!config) return nullptr;
    // The snake before its first step, as the rules start it.
    const rules::Game before(*config, run.seed);
    std::vector<engine::Vec2i> start;
    for (const auto c : before.snake()) start.push_back(toVec(c));
    auto race = std::make_shared<Race>(std::move(start));
    auto stepped = [&](const rules::Game& g, double at) {
        const auto taken = static_cast<std::size_t>(g.steps() - 1);
        race->addStep(at, toVec(g.head()), run.steps[taken], static_cast<int>(g.snake().size()), g.score());
    };
    if (!check(run, stepped).refused.empty()) return nullptr;
    return race;
}

std::shared_ptr<const Race> raceFor(ReplayState& state, const Replay& run) {
    if (!state.racedRun || !(*state.racedRun == run)) {
        state.race = makeRace(run);
        state.racedRun = run;
    }
    return state.race;
}

}  // namespace game::replay
