#include "game/rules/classic.h"

#include <span>
#include <vector>

namespace game::rules {

namespace {

// A map's row as the rules read it: its class, its configuration's members that the row sets,
// and what its scene makes of the board's side, the wrap and the speed table.
struct Shipped {
    std::string_view className;
    Config config;
    int cells = 0;
    int wrapBy = 0;
    std::span<const SpeedStep> speeds;
};

struct Named {
    std::string_view mapClass;
    Config config;
};

const std::vector<Named>& configs() {
    // Made once, on first use, and only read after: safe to share between threads.
    static const std::vector<Named> all = [] {
        const Shipped rows[] = {
#include "game/rules/classic_rows.h"
        };
        std::vector<Named> named;
        for (const auto& row : rows) {
            Config c = row.config;
            c.speeds.assign(row.speeds.begin(), row.speeds.end());
            // As the scene generator writes them: the grid's last cell, the wrap, and the
            // rainbow fruit of the first seconds near the middle, off the snake's path.
            c.gridSize = static_cast<float>(row.cells - 1);
            c.cikis = row.wrapBy;
            c.rainbowIndex = {row.cells / 2 - 3, row.cells / 2 + 3};
            named.push_back({row.className, std::move(c)});
        }
        return named;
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
