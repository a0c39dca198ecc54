/*
 * Restores the stored steering and music choices when the screen opens, then writes each press to
 * the store and redraws the buttons it affects. Presses arrive through the named operations set up
 * in the constructor. Music takes its own path because it also pauses the audio and swaps a
 * picture; the other switches share one path driven by the kSwitches table. Leaving, by button or
 * by key, goes through saveButton().
 */
#include "game/menus/settings_screen.h"

#include "engine/drawer.h"
#include "engine/fields.h"
#include "game/game_state.h"
#include "game/menus/contrast_text.h"
#include "game/menus/highlight.h"
#include "game/scene_exit.h"
#include "game/settings/choices.h"
#include "game/settings/switches.h"

namespace game {

SettingsScreen::SettingsScreen() {
    operationInt("controllerSelected", [this](int c) { controllerSelected(c); });
    operation("musicController", [this] { musicController(); });
    operationText("switchPressed", [this](const std::string& key) { switchPressed(key); });
    operation("saveButton", [this] { saveButton(); });
}

void SettingsScreen::describe(engine::Fields& f) {
    f.field("yellowButton", yellowButton);
    f.field("joystickController", joystickController);
    f.field("buttonsController", buttonsController);
    f.field("music", music);
    f.field("saveMainButton", saveMainButton);
    f.field("musicOFF", musicOFF);
    f.field("musicON", musicON);
    f.optional("isMuted", isMuted);
    f.optional("buttonJoystick", buttonJoystick);
    f.field("blackPanel", blackPanel);
    auto checkPicture = [this, &f](const char* name, const std::string& picture) {
        if (!engine().pictures().known(picture)) f.fail(name, "no picture named '" + picture + "'");
    };
    checkPicture("musicOFF", musicOFF);
    checkPicture("musicON", musicON);
    // start() and showMusicPicture() use this visual without a check, so its absence is reported
    // here.
    if (!music->visual) f.fail("music", "the object '" + music->name + "' has no visual to show the switch");
}

void SettingsScreen::start() {
    auto& e = engine();
    blackPanel->setActive(false);
    // Taken before showMusicPicture() first overwrites the colour. Every later adjustment starts
    // from this one, so repeated presses don't build on each other.
    musicPictureColor_ = music->visual->pictureColor;
    isMutedX = e.store().get(kMutedKey, 0);
    const bool known = restoreSteering(e);
    restoreMuted(isMutedX, isMuted);
    // Choosing again stores the value and marks its button; an unknown value marks neither.
    if (known) controllerSelected(gameState(e).steering.controllerX == 1 ? 1 : 2);
    // The audio and the picture both follow isMuted, so they come after it is restored.
    e.audio().setPaused(isMuted);
    showMusicPicture();
    showSwitches();
}

void SettingsScreen::update() {
    // The phone's back button (Escape on a desktop) leaves the way the save button does,
    // but only once in a frame, whichever of them came first.
    auto& e = engine();
    // If the button ran saveButton() earlier in frame 120, savedInFrame_ is 120 and the key is
    // ignored, so mainLoad() isn't started twice.
    if ((e.keyDown(engine::Key::Escape) || e.keyDown(engine::Key::Back)) && savedInFrame_ != e.frameIndex())
        saveButton();
}

// Only 1 means the joystick; any other number picks the arrow buttons. A choice of 2 therefore
// stores 0, and start() turns that 0 back into a 2.
void SettingsScreen::controllerSelected(int choice) {
    const bool joystick = choice == 1;
    controllerSelect& steering = gameState(engine()).steering;
    steering.controller = joystick;
    steering.controllerX = joystick ? 1 : 0;
    engine().store().set(kControllerKey, steering.controllerX);
    setMaterial(joystick ? joystickController : buttonsController, yellowButton);
    setMaterial(joystick ? buttonsController : joystickController, nullptr);
}

void SettingsScreen::musicController() {
    isMuted = !isMuted;
    // Muting stores 1, which the MUSIC row counts as off since its onValue is 0.
    engine().store().set(kMutedKey, isMuted ? 1 : 0);
    engine().audio().setPaused(isMuted);
    showMusicPicture();
}

void SettingsScreen::showMusicPicture() {
    music->visual->picture = isMuted ? musicOFF : musicON;
    // Like the other switches, the music wears the highlight while it is on.
    setMaterial(music, isMuted ? nullptr : yellowButton);
    music->visual->pictureColor = readableOn(music->visual->fill(), musicPictureColor_);
}

void SettingsScreen::switchPressed(const std::string& key) {
    const SwitchRow* row = switchRowForKey(key);
    // Music is refused along with unknown keys: setting it here would change the store but leave
    // isMuted, the audio and the picture as they were.
    if (!row || row->id == Switch::Music) {
        engine().log("settings: no switch stored under '" + key + "'");
        return;
    }
    // Turns over what is shown, not what is stored. If REDUCE MOTION was never set and the system
    // asks for less motion, it shows ON and the first press stores off.
    setSwitch(engine().store(), row->id, !shownOn(*row));
    showSwitches();
}

bool SettingsScreen::shownOn(const SwitchRow& row) const { return switchOn(engine(), row.id); }

void SettingsScreen::showSwitches() {
    // Each switch says ON or OFF in words, and an ON one wears the highlight as well.
    for (const auto& row : kSwitches) {
        if (row.id == Switch::Music) continue;
        auto* button = engine().findByName(row.button);
        // A scene may leave out a switch's button; that row is then skipped.
        if (!button) continue;
        const bool on = shownOn(row);
        setMaterial(button, on ? yellowButton : nullptr);
        // Every direct child with text gets the word, so a caption must not be a direct child of
        // the button. Empty texts stay empty.
        for (const auto& child : button->children())
            if (child->visual && !child->visual->text.empty()) child->visual->text = on ? "ON" : "OFF";
    }
}

void SettingsScreen::saveButton() {
    // Nothing is stored here: every choice was stored when it was made.
    savedInFrame_ = engine().frameIndex();
    startTask(mainLoad());
}

engine::Task SettingsScreen::mainLoad() { return coverAndLoad(engine(), blackPanel, "NewMainMenu"); }

#if SNAKE_TRACE
void SettingsScreen::trace(nlohmann::json& frame) const {
    const controllerSelect& choice = gameState(engine()).steering;
    frame["settings"] = {{"controllerX", choice.controllerX}, {"controller", choice.controller}, {"isMuted", isMuted}};
    auto& switches = frame["switches"];
    // Music is included here, under its key "isMuted": true in this object means the music is on,
    // the reverse of "isMuted" under "settings".
    for (const auto& row : kSwitches) switches[row.key] = shownOn(row);
}
#endif

}  // namespace game
