#include "game/menus/map_select.h"

#include <array>
#include <vector>

#include "engine/fields.h"
#include "game/maps.h"
#include "game/menus/highlight.h"
#include "game/scene_exit.h"
#include "game/scoring/score_label.h"

namespace game {

namespace {

const std::vector<MenuExit> kExits = [] {
    std::vector<MenuExit> exits;
    for (const auto& row : kMaps)
        if (row.menuMapType != 0) exits.push_back({row.menuMapType, row.menuOperation, row.scene, true});
    exits.push_back({0, "settingScene", "SettingsScene", false});
    return exits;
}();

}  // namespace

MapSelect::MapSelect() {
    operationInt("buttonSelect", [this](int b) { buttonSelect(b); });
    operation("playButton", [this] { playButton(); });
    for (std::size_t i = 0; i < kExits.size(); ++i) {
        const MenuExit& exit = kExits[i];
        operation(exit.operation, [this, i] { leave(i); });
    }
}

void MapSelect::describe(engine::Fields& f) {
    f.field("yellowButton", yellowButton);
    f.field("map1", map1);
    f.field("map2", map2);
    f.field("map3", map3);
    f.field("settings", settings);
    f.optional("mapType", mapType);
    f.field("blackPanel", blackPanel);
}

void MapSelect::start() {
    // The menu never remembers the last map: every visit starts on Easy.
    mapType = 1;
    buttonSelect(1);
    blackPanel->setActive(false);
    showBests();
    engine().log("started");
}

void MapSelect::showBests() {
    // Each map's best as its play screen's HIGH SCORE shows it, under the map's name.
    const std::array<engine::GameObject*, 3> buttons = {map1, map2, map3};
    for (const auto& row : kMaps) {
        if (row.menuMapType < 1 || row.menuMapType > 3) continue;
        engine::GameObject* b = buttons[static_cast<std::size_t>(row.menuMapType - 1)];
        if (!b) continue;
        const int best = engine().store().get(row.highScoreKey, ScoreLabel::kDefaultHighScore);
        for (const auto& c : b->children())
            if (c->visual && c->name == b->name + "Best") c->visual->text = "BEST " + std::to_string(best);
    }
}

void MapSelect::buttonSelect(int selectedButton) {
    engine().log("clicked");
    if (selectedButton == 1)
        mapType = 1;
    else if (selectedButton == 2)
        mapType = 2;
    else
        mapType = 3;
    engine().log(std::to_string(mapType));
    highlight();
    // A screen reader hears the choice by the map's name, the first text on its button.
    const std::array<engine::GameObject*, 3> buttons = {map1, map2, map3};
    if (auto* b = buttons[static_cast<std::size_t>(mapType - 1)])
        for (const auto& c : b->children())
            if (c->visual && !c->visual->text.empty()) {
                engine().announce(c->visual->text + " selected");
                break;
            }
}

void MapSelect::highlight() {
    // Every call sets all three, so exactly one button is marked whatever came before.
    const std::array<engine::GameObject*, 3> buttons = {map1, map2, map3};
    for (int i = 0; i < 3; ++i)
        setMaterial(buttons[static_cast<std::size_t>(i)], i + 1 == mapType ? yellowButton : nullptr);
}

void MapSelect::playButton() {
    // The map marked, or the first one when the number is no map's.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < kExits.size(); ++i)
        if (kExits[i].mapType != 0 && kExits[i].mapType == mapType) chosen = i;
    leave(chosen);
}

void MapSelect::leave(std::size_t exit) { startTask(sceneLoader(kExits[exit])); }

engine::Task MapSelect::sceneLoader(const MenuExit& exit) {
    return coverAndLoad(engine(), blackPanel, exit.scene,
                        exit.startsGame ? ExitTimeScale::BackToOne : ExitTimeScale::Unchanged);
}

engine::GameObject* MapSelect::highlighted() const {
    for (auto* b : {map1, map2, map3})
        if (b && b->visual && b->visual->material && b->visual->material == yellowButton) return b;
    return nullptr;
}

#if SNAKE_TRACE
void MapSelect::trace(nlohmann::json& frame) const {
    auto& menu = frame["menu"];
    menu["mapType"] = mapType;
    const auto* h = highlighted();
    menu["highlighted"] = h ? nlohmann::json(h->name) : nlohmann::json(nullptr);
}
#endif

}  // namespace game
