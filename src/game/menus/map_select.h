// The main menu: the player picks a map, sees it marked, and plays it; a settings button
// opens the settings screen. Every change of screen goes under a black panel for a second.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace game {

// One way off the menu: the operation that takes it, the scene it loads and whether a game starts there (the time scale
// goes back to 1). The maps' ways come from the map table.
struct MenuExit {
    int mapType;  // 0 for the settings screen, which is no map
    const char* operation;
    const char* scene;
    bool startsGame;
};

class MapSelect : public engine::Behaviour {
public:
    MapSelect();

    void describe(engine::Fields& f) override;
    void start() override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif

    void buttonSelect(int selectedButton);
    void playButton();

    int selectedMap() const { return mapType; }

private:
    void leave(std::size_t exit);
    engine::Task sceneLoader(const MenuExit& exit);
    void highlight();
    void showBests();
    engine::GameObject* highlighted() const;

    engine::GameObject* buttonOf(int slot) const;

    engine::Material* yellowButton = nullptr;
    // One button per map the menu offers ("map1", "map2"...), in the order of their slots.
    std::vector<engine::GameObject*> maps;
    engine::GameObject* settings = nullptr;
    int mapType = 1;
    engine::GameObject* blackPanel = nullptr;
};

}  // namespace game
