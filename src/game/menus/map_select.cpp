#include "game/menus/map_select.h"

#include <algorithm>
#include <vector>

#include "engine/fields.h"
#include "game/maps.h"
#include "game/menus/highlight.h"
#include "game/scene_exit.h"
#include "game/scoring/map_best.h"

namespace game {

namespace {

const std::vector<MenuExit> kExits = [] {
    std::vector<MenuExit> exits;
    for (const MapRow* row : offeredMaps()) exits.push_back({row->menuMapType, row->menuOperation, row->scene, true});
    exits.push_back({0, "settingScene", "SettingsScene", false});
    return exits;
}();

// The scene's names of the map buttons, by slot: "map1" is the first slot's.
const std::vector<std::string> kButtonNames = [] {
    std::vector<std::string> names;
    for (const MapRow* row : offeredMaps()) names.push_back("map" + std::to_string(row->menuMapType));
    return names;
}();

}  // namespace

MapSelect::MapSelect() : maps(kButtonNames.size(), nullptr) {
    operationInt("buttonSelect", [this](int b) { buttonSelect(b); });
    operation("playButton", [this] { playButton(); });
    for (std::size_t i = 0; i < kExits.size(); ++i) {
        const MenuExit& exit = kExits[i];
        operation(exit.operation, [this, i] { leave(i); });
    }
}

void MapSelect::describe(engine::Fields& f) {
    f.field("yellowButton", yellowButton);
    for (std::size_t i = 0; i < maps.size(); ++i) f.field(kButtonNames[i].c_str(), maps[i]);
    f.field("settings", settings);
    f.optional("mapType", mapType);
    f.field("blackPanel", blackPanel);
}

void MapSelect::start() {
    // The menu never remembers the last map: every visit starts on the first.
    mapType = kExits.front().mapType;
    buttonSelect(mapType);
    blackPanel->setActive(false);
    showBests();
    engine().log("started");
}

engine::GameObject* MapSelect::buttonOf(int slot) const {
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (kExits[i].mapType == slot) return maps[i];
    return nullptr;
}

void MapSelect::showBests() {
    // Each map's best as its play screen's HIGH SCORE shows it, under the map's name.
    const auto offered = offeredMaps();
    for (std::size_t i = 0; i < offered.size(); ++i) {
        engine::GameObject* b = maps[i];
        if (!b) continue;
        const int best = MapBest(engine().store(), *offered[i], false).score();
        for (const auto& c : b->children())
            if (c->visual && c->name == b->name + "Best") c->visual->text = "BEST " + std::to_string(best);
    }
}

void MapSelect::buttonSelect(int selectedButton) {
    engine().log("clicked");
    // A number that is no map's slot picks the last map.
    const auto offered = kExits.begin(), end = offered + static_cast<std::ptrdiff_t>(maps.size());
    const bool isSlot = std::any_of(offered, end, [&](const MenuExit& x) { return x.mapType == selectedButton; });
    mapType = isSlot ? selectedButton : (end - 1)->mapType;
    engine().log(std::to_string(mapType));
    highlight();
    // A screen reader hears the choice by the map's name, the first text on its button.
    if (auto* b = buttonOf(mapType))
        for (const auto& c : b->children())
            if (c->visual && !c->visual->text.empty()) {
                engine().announce(c->visual->text + " selected");
                break;
            }
}

void MapSelect::highlight() {
    // Every call sets them all, so exactly one button is marked whatever came before.
    for (std::size_t i = 0; i < maps.size(); ++i)
        setMaterial(maps[i], kExits[i].mapType == mapType ? yellowButton : nullptr);
}

void MapSelect::playButton() {
    // The map marked, or the first one when the number is no map's.
    std::size_t chosen = 0;
    // The test for 0 keeps the settings entry from matching, so play cannot open the settings
    // screen.
    for (std::size_t i = 0; i < kExits.size(); ++i)
        if (kExits[i].mapType != 0 && kExits[i].mapType == mapType) chosen = i;
    leave(chosen);
}

void MapSelect::leave(std::size_t exit) { startTask(sceneLoader(kExits[exit])); }

// The exit is an element of kExits, which is not changed after it is built.
engine::Task MapSelect::sceneLoader(const MenuExit& exit) {
    return coverAndLoad(engine(), blackPanel, exit.scene,
                        exit.startsGame ? ExitTimeScale::BackToOne : ExitTimeScale::Unchanged);
}

engine::GameObject* MapSelect::highlighted() const {
    for (auto* b : maps)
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
