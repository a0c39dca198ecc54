#include "game/register.h"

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

void registerBehaviours(engine::BehaviourRegistry& registry) {
    registerGameplay(registry);
    registerSnakeView(registry);
    registerHeadMarker(registry);
    registerScoring(registry);
    registerAudio(registry);
    registerMenus(registry);
    registerFade(registry);
    registerContrastText(registry);
    registerQrView(registry);
    registerRaceView(registry);
    online::registerRankLabel(registry);
    online::registerDailyMenu(registry);
    online::registerLeaderboardScreen(registry);
}

std::unique_ptr<engine::AdService> makeAdService(bool adFree, bool failEverything) {
    if (adFree) return std::make_unique<engine::NullAdService>();
    return std::make_unique<HouseAdService>(failEverything);
}

void addSounds(engine::Engine& e) {
    // Each engine makes its own: none is synthesised here (the effects are made at their first
    // play, and the music a bar at a time as it plays), and a clip made once for every engine
    // would be written by whichever engine played it first.
    for (auto make :
         {audio::makeFruitStream, audio::makeRainbowStream, audio::makeGameOverStream, audio::makeMusicStream})
        e.audio().addClip(make());
}

void prepare(engine::Engine& e) {
    addPictures(e.pictures());
    e.setScreenLayout(screenLayout);
    addSounds(e);
    applyStoredChoices(e);
}

}  // namespace game
