/*
 * Decides whether a switch is on from the first that applies: a stored 0 or 1, the system's wish,
 * the row's default.
 */
#include "game/settings/switches.h"

#include <cassert>

#include "engine/engine.h"

namespace game {

const SwitchRow* switchRowForKey(std::string_view key) {
    for (const auto& row : kSwitches)
        if (key == row.key) return &row;
    return nullptr;
}

bool switchOnFrom(const SwitchRow& row, std::optional<std::int32_t> stored) {
    const int offValue = 1 - row.onValue;
    // Music with a stray 7 stored takes default 0, its onValue, and reads as on.
    const std::int32_t value = stored && (*stored == row.onValue || *stored == offValue) ? *stored : row.defaultValue;
    return value == row.onValue;
}

bool switchOn(const engine::Engine& e, Switch s) {
    const SwitchRow& row = switchRow(s);
    const auto stored = e.store().get(row.key);
    // An empty optional equals neither number, so the system's wish is asked for an absent key
    // too.
    const bool chosen = stored == 0 || stored == 1;
    if (!chosen) switch (row.system) {
            case SystemWish::ReducedMotion:
                return e.prefersReducedMotion();
            case SystemWish::None:
                break;
        }
    return switchOnFrom(row, stored);
}

bool switchOn(const engine::Store& store, Switch s) {
    // Without the engine the system's wish is unknown: such a switch read here would ignore it.
    assert(switchRow(s).system == SystemWish::None);
    return switchOnFrom(switchRow(s), store.get(switchRow(s).key));
}

void setSwitch(engine::Store& store, Switch s, bool on) {
    const SwitchRow& row = switchRow(s);
    // Either value counts as chosen, so after this the system's wish no longer decides.
    store.set(row.key, on ? row.onValue : 1 - row.onValue);
}

}  // namespace game
