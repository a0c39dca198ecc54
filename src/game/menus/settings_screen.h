// The settings screen: a view over the stored choices (game/settings/choices.h: the steering,
// joystick or arrow buttons) and the on/off switches (game/settings/switches.h), the music switch
// among them. Each choice is stored the moment it is made and takes effect at once.
#pragma once

#include <string>

#include "engine/engine.h"
#include "game/settings/choices.h"

namespace game {

// Registered as "controllerSelect"; the class-wide steering values are the game state's
// `steering`, so that the maps read them without knowing this screen.
class SettingsScreen : public engine::Behaviour {
public:
    SettingsScreen();

    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif

    void controllerSelected(int controllerSelected);
    void musicController();
    // Turns the switch stored under `key` over (any row but MUSIC, which has its own operation).
    void switchPressed(const std::string& key);
    void saveButton();

    bool muted() const { return isMuted; }

private:
    engine::Task mainLoad();
    void showMusicPicture();
    void showSwitches();
    // Whether a switch is on as the screen shows it (REDUCE MOTION follows the system until set).
    bool shownOn(const struct SwitchRow& row) const;

    engine::Material* yellowButton = nullptr;
    engine::GameObject* joystickController = nullptr;
    engine::GameObject* buttonsController = nullptr;
    engine::GameObject* music = nullptr;
    engine::GameObject* saveMainButton = nullptr;
    std::string musicOFF;
    std::string musicON;
    bool isMuted = false;
    bool buttonJoystick = false;
    int isMutedX = 0;
    engine::GameObject* blackPanel = nullptr;
    long savedInFrame_ = -1;
    engine::Color musicPictureColor_;
};

}  // namespace game
