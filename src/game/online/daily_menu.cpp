/*
 * Keeps the menu's four daily texts in step with the current UTC day and turns a press of the
 * button into today's game. Each update reads the clock anew, so map, countdown and record roll
 * over at midnight UTC while the menu stays open. Playing leaves the day's date in the shared
 * online state for startGame to take up; coming back to the menu clears it.
 */
#include "game/online/daily_menu.h"

#include "engine/fields.h"
#include "game/game_state.h"
#include "game/maps.h"
#include "game/online/daily.h"
#include "game/scene_exit.h"

namespace game::online {

namespace {

void setText(engine::GameObject* o, const std::string& text) {
    // Written only on a difference, so a call each frame leaves an unchanged visual untouched.
    if (o && o->visual && o->visual->text != text) o->visual->text = text;
}

// The map as the menu names it.
std::string shownName(const std::string& mapClass) {
    const MapRow* row = findMap(mapClass);
    return row ? row->displayName : mapClass;
}

}  // namespace

DailyMenu::DailyMenu() {
    operation("playDaily", [this] { play(); });
    operation("openLeaderboard", [this] {
        if (leaving_) return;
        leaving_ = true;
        startTask(coverAndLoad(engine(), blackPanel, "LeaderboardScene", ExitTimeScale::BackToOne));
    });
}

void DailyMenu::describe(engine::Fields& f) {
    f.field("dailyTitle", dailyTitle);
    f.field("dailyInfo", dailyInfo);
    f.field("dailyBest", dailyBest);
    f.field("dailyStats", dailyStats);
    f.field("blackPanel", blackPanel);
}

void DailyMenu::start() {
    // Back on the menu: the next game is the map the player picks, not the daily.
    gameState(engine()).online.dailyNext = 0;
    update();
}

void DailyMenu::update() {
    const std::int64_t now = epochNow(engine());
    const std::int64_t today = utcDate(now);
    setText(dailyTitle, "DAILY " + shownName(dailyMap(today)));
    setText(dailyInfo, countdownText(secondsLeftToday(now)) + " LEFT");
    const DailyRecord r = dailyRecord(engine().store(), today);
    if (r.attempts == 0) {
        setText(dailyBest, "NOT PLAYED");
        setText(dailyStats, "TODAY YET");
        return;
    }
    setText(dailyBest, "BEST " + std::to_string(r.best) + " \u00b7 FIRST " + std::to_string(r.first));
    setText(dailyStats, std::to_string(r.attempts) + (r.attempts == 1 ? " TRY" : " TRIES"));
}

void DailyMenu::play() {
    if (leaving_) return;
    leaving_ = true;
    const std::int64_t today = utcDate(epochNow(engine()));
    // Set before the scene loads, since startGame compares this date with the map of the game it
    // starts. The scene comes from the same `today`, so both agree even if midnight passes during
    // the cover.
    gameState(engine()).online.dailyNext = today;
    startTask(coverAndLoad(engine(), blackPanel, mapRow(dailyMap(today)).scene, ExitTimeScale::BackToOne));
}

#if SNAKE_TRACE
void DailyMenu::trace(nlohmann::json& frame) const {
    auto text = [](const engine::GameObject* o) { return o && o->visual ? o->visual->text : std::string(); };
    frame["daily"] = {
        {"title", text(dailyTitle)}, {"info", text(dailyInfo)}, {"best", text(dailyBest)}, {"stats", text(dailyStats)}};
}
#endif

void registerDailyMenu(engine::BehaviourRegistry& registry) {
    registry.add("DailyMenu", [] { return std::make_unique<DailyMenu>(); });
}

}  // namespace game::online
