#include "game/rules/classic.h"

#include <array>
#include <iterator>

namespace game::rules {

namespace {

template <std::size_t N>
std::vector<SpeedStep> table(const SpeedStep (&steps)[N]) {
    return {std::begin(steps), std::end(steps)};
}

struct Named {
    std::string_view mapClass;
    Config config;
};

const std::array<Named, 4>& configs() {
    // Made once, on first use, and only read after: safe to share between threads.
    static const std::array<Named, 4> all = [] {
        Config easy;
        easy.edge = Edge::Wrap;
        easy.fruit0Lo = easy.fruitLo = 5;
        easy.fruit0Hi = easy.fruitHi = 10;
        easy.rainbowEvery = 6;
        easy.speeds = table(kSpeedsEasy);
        easy.cikis = 17;
        easy.rainbowIndex = {5, 11};

        Config hard;
        hard.edge = Edge::DeadlyBorder;
        hard.checkBeforeCount = true;
        hard.speeds = table(kSpeedsHard);
        hard.rainbowIndex = {5, 11};

        Config ultra;
        ultra.edge = Edge::DeadlyBorder;
        ultra.walls = true;
        ultra.rainbowWaitLo = 4;
        ultra.speeds = table(kSpeedsUltra);
        ultra.gridSize = 24;
        ultra.rainbowIndex = {9, 15};

        Config adFree = ultra;
        adFree.edge = Edge::DeadlyOffBoard;
        adFree.fruit0Hi = 12;
        adFree.fruitHi = 15;
        adFree.speeds = table(kSpeedsGameManager);
        return std::array<Named, 4>{
            {{"MapEasy", easy}, {"MapHard", hard}, {"MapUltra", ultra}, {"GameManager", adFree}}};
    }();
    return all;
}

}  // namespace

const Config* classicConfig(std::string_view mapClass) {
    for (const auto& n : configs())
        if (n.mapClass == mapClass) return &n.config;
    return nullptr;
}

}  // namespace game::rules
