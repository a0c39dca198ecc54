/*
 * Looks up switch rows and translates between stored numbers and on or off, following each row's
 * onValue.
 */
#include "game/menus/switches.h"

#include "engine/engine.h"

namespace game {

const SwitchRow* switchRowForKey(std::string_view key) {
    for (const auto& row : kSwitches)
        if (key == row.key) return &row;
    return nullptr;
}

bool switchOnFrom(const SwitchRow& row, std::optional<std::int32_t> stored) {
    const int offValue = 1 - row.onValue;
    // For Music, onValue is 0 and offValue 1: a stored 7 matches neither, becomes the default 0
    // and reads as on.
    const std::int32_t value = stored && (*stored == row.onValue || *stored == offValue) ? *stored : row.defaultValue;
    return value == row.onValue;
}

bool motionReduced(const engine::Engine& e) {
    const auto stored = e.store().get(switchRow(Switch::ReduceMotion).key);
    // An absent or unknown value follows the system, not the row's default.
    if (stored == 0 || stored == 1) return switchOnFrom(switchRow(Switch::ReduceMotion), stored);
    return e.prefersReducedMotion();
}

void setSwitch(engine::Store& store, Switch s, bool on) {
    const SwitchRow& row = switchRow(s);
    store.set(row.key, on ? row.onValue : 1 - row.onValue);
}

}  // namespace game
