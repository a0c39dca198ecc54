#include "game/rules/run.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace game::rules {

namespace {

// A wait's resume comes within this of its due time, as the game's own waits count it.
double waitSlack(double seconds) { return std::max(1e-9, seconds * 1e-6); }

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

struct RealWait {
    double at;
    double slack;
};

}  // namespace

Outcome play(const Config& config, std::uint64_t seed, const Recording& rec, const StepSeen& onStep) {
    Outcome out;
    Game g(config, seed);
    // The first wait is made as the map starts, at the start rate; the score label sets the rate
    // in every frame before the steps fall due.
    double now = 0;
    float rate = config.startRate;
    double wake = static_cast<double>(1.0f / rate);
    double wakeSlack = waitSlack(wake);
    // Taken again only when the score moved: at one score the rate, once taken, stays.
    int ratedAt = 0;
    bool rated = false;
    auto followScore = [&] {
        if (rated && ratedAt == g.score()) return;
        rated = true;
        ratedAt = g.score();
        rate = rateFor(config, ratedAt, rate);
    };
    followScore();
    // The rainbow fruit's real-time waits, and the latest fruit's own: where and for how long.
    std::vector<RealWait> waits{{static_cast<double>(g.rainbowWait()), waitSlack(g.rainbowWait())}};
    double rainbowFrom = 0;
    int rainbowFor = g.rainbowWait();
    std::size_t nextExpiry = 0;
    bool ended = false;
    // One frame per due wait, as the verifier of old played it on the engine.
    const long limit = 4 * static_cast<long>(rec.steps.size()) + 64;
    for (long frame = 0; frame < limit && !ended; ++frame) {
        double due = wake - now;
        for (const auto& w : waits) due = std::min(due, w.at - now);
        now += std::clamp(due, 0.0, 10.0);
        followScore();
        std::optional<RealWait> started;
        if (now + wakeSlack >= wake) {
            const auto at = static_cast<std::size_t>(g.steps());
            if (at >= rec.steps.size()) break;
            for (; nextExpiry < rec.expiries.size() && rec.expiries[nextExpiry] <= at && out.refused.empty();
                 ++nextExpiry)
                if (!g.expireRainbow())
                    out.refused = "a rainbow expiry after step " + std::to_string(rec.expiries[nextExpiry]) +
                                  " with no rainbow fruit on the board";
            // In honest play game time never runs ahead of real time: a rainbow fruit still on
            // the board after its wait would have been taken away by it.
            if (out.refused.empty() && g.rainbowActive() && now > rainbowFrom + rainbowFor + 2 * kFrameSlackSeconds)
                out.refused = "the rainbow fruit stays " + seconds(now - rainbowFrom) +
                              " s of game time, where its wait is " + std::to_string(rainbowFor) + " s";
            if (!out.refused.empty()) break;
            g.setDirection(rec.steps[at]);
            const Events ev = g.step();
            if (ev.rainbowPlaced) {
                started = RealWait{now + g.rainbowWait(), waitSlack(g.rainbowWait())};
                rainbowFrom = now;
                rainbowFor = g.rainbowWait();
            }
            if (onStep) onStep(g, now);
            if (g.over()) {
                ended = true;
            } else {
                const double s = static_cast<double>(1.0f / rate);
                wake += s;
                wakeSlack = waitSlack(s);
            }
        }
        std::erase_if(waits, [&](const RealWait& w) { return now + w.slack >= w.at; });
        if (started) waits.push_back(*started);
    }
    out.score = g.score();
    out.length = static_cast<int>(g.snake().size());
    out.steps = g.steps();
    out.gameSeconds = now;
    out.over = g.over();
    out.finalHash = stateHash(g);
    if (!out.refused.empty()) return out;
    // What is left of the record must be what a game left in play, or ended, can leave.
    const auto taken = static_cast<std::size_t>(g.steps());
    if (g.over() && taken < rec.steps.size())
        out.refused = std::to_string(rec.steps.size() - taken) + " moves recorded after the game ended";
    else if (nextExpiry < rec.expiries.size() && (g.over() || rec.expiries[nextExpiry] != taken || !g.expireRainbow() ||
                                                  nextExpiry + 1 < rec.expiries.size()))
        out.refused =
            "a rainbow expiry after step " + std::to_string(rec.expiries[nextExpiry]) + " that play cannot make";
    else if (rec.claimsOver && !g.over())
        out.refused = "the code claims the game ended, but its moves end with the snake alive";
    else if (!rec.claimsOver && g.over())
        out.refused = "the code claims a game left in play, but its moves end it";
    else if (!rec.claimsOver && rec.claimedScore != 0)
        out.refused = "the code claims a score of " + std::to_string(rec.claimedScore) + " for a game that did not end";
    else if (rec.claimsOver && rec.claimedScore != g.score())
        out.refused = "the code claims a score of " + std::to_string(rec.claimedScore) + ", its moves reach " +
                      std::to_string(g.score());
    return out;
}

}  // namespace game::rules
