#include "game/register.h"

#include <vector>

#include "game/ads/house_ads.h"
#include "game/audio/clips.h"
#include "game/audio/sound_players.h"
#include "game/gameplay/head_marker.h"
#include "game/gameplay/map_controller.h"
#include "game/gameplay/snake_view.h"
#include "game/menus/contrast_text.h"
#include "game/menus/fade.h"
#include "game/menus/menus.h"
#include "game/online/daily_menu.h"
#include "game/online/leaderboard_screen.h"
#include "game/online/rank_label.h"
#include "game/pictures/pictures.h"
#include "game/replay/qr_view.h"
#include "game/replay/race_view.h"
#include "game/scoring/score_label.h"
#include "game/screen_layout.h"
#include "game/settings/choices.h"

namespace game {

void registerBehaviours() {
    // Engines are made on several threads at once (verifiers, tests): the registry is filled
    // once, by whichever comes first, and the others wait for it, as a function's static waits.
    static const bool done = [] {
        registerGameplay();
        registerSnakeView();
        registerHeadMarker();
        registerScoring();
        registerAudio();
        registerMenus();
        registerFade();
        registerContrastText();
        registerQrView();
        registerRaceView();
        online::registerRankLabel();
        online::registerDailyMenu();
        online::registerLeaderboardScreen();
        return true;
    }();
    (void)done;
}

std::unique_ptr<engine::AdService> makeAdService(bool adFree, bool failEverything) {
    if (adFree) return std::make_unique<engine::NullAdService>();
    return std::make_unique<HouseAdService>(failEverything);
}

namespace {

// The clips are made once per program and every engine (the tests make many) gets copies.
// None is synthesised at start-up: the effects are made at their first play, and the music a
// bar at a time as it plays.
const std::vector<engine::Clip>& gameClips() {
    static const std::vector<engine::Clip> clips = {audio::makeFruitStream(), audio::makeRainbowStream(),
                                                    audio::makeGameOverStream(), audio::makeMusicStream()};
    return clips;
}

}  // namespace

void addSounds(engine::Engine& e) {
    for (const auto& clip : gameClips()) e.audio().addClip(clip);
}

void prepare(engine::Engine& e) {
    addPictures(e.pictures());
    e.setScreenLayout(screenLayout);
    addSounds(e);
    applyStoredChoices(e);
}

}  // namespace game
