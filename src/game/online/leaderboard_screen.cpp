/*
 * Shows one board at a time and lets the player change the name they go by. Picking a tab clears
 * the card, raises a counter and, with online scores on, asks for the top rows and the player's
 * own place; an answer is drawn only if the screen still lives and the counter has not moved on.
 * The name goes its own way: the engine's text entry hands the typed text to pickName, and update
 * shows the note left in the shared online state.
 */
#include "game/online/leaderboard_screen.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/fields.h"
#include "game/game_state.h"
#include "game/maps.h"
#include "game/menus/highlight.h"
#include "game/online/daily.h"
#include "game/replay/replay_code.h"
#include "game/scene_exit.h"

namespace game::online {

namespace {

using nlohmann::json;

// A tab per map the menu offers ("boardEasy" for EASY), then today's daily.
const std::vector<std::string> kTabNames = [] {
    // The order here is the tab index everywhere: describe binds tabs[i] by kTabNames[i] and
    // boardOf counts the maps the same way, so the daily has to stay last. A display name must not
    // be empty, as the lowering starts at its second character.
    std::vector<std::string> names;
    for (const MapRow* row : offeredMaps()) {
        std::string name = row->displayName;
        std::transform(name.begin() + 1, name.end(), name.begin() + 1, [](unsigned char c) { return std::tolower(c); });
        names.push_back("board" + name);
    }
    names.emplace_back("boardDaily");
    return names;
}();
constexpr const char* kRowNames[] = {"row0", "row1", "row2", "row3", "row4", "row5", "row6", "row7", "row8", "row9"};
// describe takes a name for each row by index, so a change of kLeaderRows must bring its names
// along.
static_assert(std::size(kRowNames) == kLeaderRows);

// The rules version is part of the board's name, so scores made under different rules never share
// a board.
std::string freeBoard(const std::string& map) { return map + "-r" + std::to_string(replay::kRulesVersion); }

using engine::Rect;

std::string playerId(const engine::Store& s) { return s.getText(kPlayerKey).value_or(""); }

// What a server sends is shown as far as a row holds it: a name the server would never take (it
// allows 16 characters) does not run off the card.
std::string rowName(const json& e) {
    std::string name = e.contains("name") && e["name"].is_string() ? e["name"].get<std::string>() : "?";
    // A name of 20 characters becomes its first 16 and three dots; one of exactly 16 stays whole.
    if (name.size() > 16) name = name.substr(0, 16) + "...";
    return name;
}

}  // namespace

// tabs gets its length here because describe binds as many fields as it finds; left empty, no tab
// would be bound.
LeaderboardScreen::LeaderboardScreen() : tabs(kTabNames.size(), nullptr) {
    operationInt("showBoard", [this](int t) { show(t); });
    operation("editName", [this] { editName(); });
    operation("leaveLeaderboard", [this] {
        if (leaving_) return;
        leaving_ = true;
        startTask(coverAndLoad(engine(), blackPanel, "NewMainMenu", ExitTimeScale::BackToOne));
    });
}

// The lambdas given to the client and the text entry hold their own share of this flag, so it can
// still be read when the screen is gone.
LeaderboardScreen::~LeaderboardScreen() { *alive_ = false; }

void LeaderboardScreen::describe(engine::Fields& f) {
    f.field("yellowButton", yellowButton);
    for (std::size_t i = 0; i < tabs.size(); ++i) f.field(kTabNames[i].c_str(), tabs[i]);
    for (std::size_t i = 0; i < rows.size(); ++i) f.field(kRowNames[i], rows[i]);
    f.field("status", status);
    f.field("own", own);
    f.field("nameLine", nameLine);
    f.field("nameButton", nameButton);
    f.field("blackPanel", blackPanel);
}

void LeaderboardScreen::start() {
    // A note of an earlier visit is old news.
    gameState(engine()).online.nameNote.clear();
    show(0);
    update();
}

void LeaderboardScreen::update() {
    auto& e = engine();
    const auto& entry = e.textEntry();
    if (editing_ && !entry.open) editing_ = false;  // closed by a key: nameTyped has heard
    if (nameButton && nameButton->visual) {
        setText(nameButton, editing_ ? "SAVE" : "NAME");
        if (nameButton->button) nameButton->button->label = editing_ ? "SAVE THE NAME" : "CHANGE YOUR NAME";
    }
    const std::string& note = gameState(e).online.nameNote;
    // Typing goes before a note, and a note before the plain name. The entry is placed again on
    // each update, so it follows nameLine when the canvas changes.
    if (editing_) {
        if (nameLine) e.placeTextEntry(e.canvasRect(*nameLine));
        // The typed name with a caret, where a platform shows no field of its own over it.
        setText(nameLine, entry.text + "_");
    } else if (!note.empty()) {
        setText(nameLine, note);
    } else {
        const std::string name = shownName(e.store());
        setText(nameLine, !name.empty() ? "YOU PLAY AS " + name : "A NAME IS GIVEN AT YOUR FIRST RUN");
    }
    // A note that stays for many frames is said once. The emptied note is remembered too, so the
    // same words are said again after another try.
    if (note != saidNote_) {
        saidNote_ = note;
        if (!note.empty()) e.announce(note);
    }
}

void LeaderboardScreen::editName() {
    auto& e = engine();
    if (editing_) {
        // SAVE: the field's text as it stands, as Enter would keep it.
        const std::string text = e.textEntry().text;
        e.closeTextEntry();
        nameTyped(true, text);
        return;
    }
    editing_ = true;
    gameState(e).online.nameNote.clear();
    const Rect at = nameLine ? e.canvasRect(*nameLine) : Rect{};
    e.openTextEntry("Your name, 3 to 16 letters, digits, spaces, _ - or .", shownName(e.store()), 16, at,
                    [this, alive = alive_](bool kept, const std::string& text) {
                        if (*alive) nameTyped(kept, text);
                    });
    e.announce("TYPE YOUR NAME, THEN ENTER");
    update();
}

// Both ways of ending the edit come here; only a kept text reaches pickName, which checks it and
// leaves the note that update then shows.
void LeaderboardScreen::nameTyped(bool kept, const std::string& text) {
    editing_ = false;
    if (kept) pickName(engine(), text);
    update();
}

std::string LeaderboardScreen::boardOf(int tab) {
    const auto maps = offeredMaps();
    if (tab >= 0 && static_cast<std::size_t>(tab) < maps.size())
        return freeBoard(maps[static_cast<std::size_t>(tab)]->className);
    const std::int64_t today = utcDate(epochNow(engine()));
    return "daily-" + std::to_string(today) + "-" + freeBoard(dailyMap(today));
}

void LeaderboardScreen::setText(engine::GameObject* o, const std::string& text) {
    if (o && o->visual && o->visual->text != text) o->visual->text = text;
}

void LeaderboardScreen::show(int tab) {
    // An index out of range lands on the nearest tab, so 99 gives the daily.
    tab_ = std::clamp(tab, 0, static_cast<int>(tabs.size()) - 1);
    for (std::size_t i = 0; i < tabs.size(); ++i)
        setMaterial(tabs[i], static_cast<int>(i) == tab_ ? yellowButton : nullptr);
    for (auto* r : rows) setText(r, "");
    setText(own, "");
    // Raised before the switch is looked at, so an answer still on its way cannot fill the cleared
    // rows even when nothing new is asked.
    ++asked_;
    if (!enabled(engine())) {
        setText(status, "TURN ON ONLINE SCORES IN SETTINGS");
        return;
    }
    setText(status, "LOADING...");
    const std::string board = boardOf(tab_);
    ask("/api/v1/boards/" + board + "/top?limit=" + std::to_string(kLeaderRows), &LeaderboardScreen::takeTop);
    if (const auto id = playerId(engine().store()); !id.empty())
        ask("/api/v1/boards/" + board + "/around/" + id, &LeaderboardScreen::takeOwn);
    else
        setText(own, "NO RUN OF YOURS HERE YET");
}

void LeaderboardScreen::ask(const std::string& path, void (LeaderboardScreen::*take)(const engine::HttpReply&)) {
    auto& client = gameState(engine()).online.client;
    const int asked = asked_;
    client->send({"GET", path, "", ""}, [this, alive = alive_, asked, take](const engine::HttpReply& r) {
        // The lambda keeps the counter as it was at sending: a question asked at 4 finds 5 after a
        // change of tab and its answer is dropped. *alive has to be tested first, as asked_
        // belongs to the screen.
        if (*alive && asked == asked_) (this->*take)(r);
    });
}

void LeaderboardScreen::takeTop(const engine::HttpReply& r) {
    // With exceptions off, broken JSON parses to a discarded value, which is no object and so ends
    // in the error text below.
    const json j = json::parse(r.body, nullptr, false);
    if (r.status != 200 || !j.is_object() || !j.contains("entries") || !j["entries"].is_array()) {
        setText(status, r.status == 0 ? "NO ANSWER; TRY AGAIN LATER" : "THE BOARD DID NOT LOAD");
        return;
    }
    const auto& entries = j["entries"];
    setText(status, entries.empty() ? "NOBODY ON THIS BOARD YET" : "OF " + std::to_string(j.value("of", 0L)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows past the last entry keep the empty text from show, and an entry that is no object
        // leaves its row blank while the rest are still filled.
        if (i >= entries.size() || !entries[i].is_object()) continue;
        const auto& e = entries[i];
        setText(rows[i], std::to_string(e.value("rank", 0L)) + ".  " + rowName(e) + "   " +
                             std::to_string(e.value("score", 0L)));
    }
}

void LeaderboardScreen::takeOwn(const engine::HttpReply& r) {
    const json j = json::parse(r.body, nullptr, false);
    const std::string me = playerId(engine().store());
    if (r.status == 200 && j.is_object() && j.contains("entries") && j["entries"].is_array())
        for (const auto& e : j["entries"])
            if (e.is_object() && std::to_string(e.value("player", 0LL)) == me) {
                setText(own, "YOU: " + rankText(e.value("rank", 0L), j.value("of", 0L)) + " \u00b7 " +
                                 std::to_string(e.value("score", 0L)));
                return;
            }
    setText(own, r.status == 404 ? "NO RUN OF YOURS HERE YET" : "");
}

#if SNAKE_TRACE
void LeaderboardScreen::trace(nlohmann::json& frame) const {
    auto text = [](const engine::GameObject* o) { return o && o->visual ? o->visual->text : std::string(); };
    json list = json::array();
    for (const auto* r : rows) list.push_back(text(r));
    frame["leaderboard"] = {{"tab", tab_},      {"status", text(status)}, {"rows", list},
                            {"own", text(own)}, {"name", text(nameLine)}, {"editing", editing_}};
}
#endif

void registerLeaderboardScreen(engine::BehaviourRegistry& registry) {
    registry.add("LeaderboardScreen", [] { return std::make_unique<LeaderboardScreen>(); });
}

}  // namespace game::online
