// The leaderboard screen: the top of a board (each map's, and today's daily), the player's own
// place on it and the name the player goes by. Asked for only with ONLINE SCORES on.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/http.h"

namespace game::online {

inline constexpr int kLeaderRows = 10;

class LeaderboardScreen : public engine::Behaviour {
public:
    LeaderboardScreen();
    ~LeaderboardScreen() override;
    LeaderboardScreen(const LeaderboardScreen&) = delete;
    LeaderboardScreen& operator=(const LeaderboardScreen&) = delete;
    void describe(engine::Fields& f) override;
    void start() override;
    void update() override;
#if SNAKE_TRACE
    void trace(nlohmann::json& frame) const override;
#endif

    // The board of tab `tab`: the maps' in menu order, then today's daily.
    std::string boardOf(int tab);

private:
    void show(int tab);
    void ask(const std::string& path, void (LeaderboardScreen::*take)(const engine::HttpReply&));
    void takeTop(const engine::HttpReply& r);
    void takeOwn(const engine::HttpReply& r);
    void setText(engine::GameObject* o, const std::string& text);
    // NAME opens the field where the player types a name; pressed again (SAVE), it keeps it.
    void editName();
    void nameTyped(bool kept, const std::string& text);

    engine::Material* yellowButton = nullptr;
    std::vector<engine::GameObject*> tabs;  // one per offered map, then the daily
    std::array<engine::GameObject*, kLeaderRows> rows{};
    engine::GameObject* status = nullptr;
    engine::GameObject* own = nullptr;
    engine::GameObject* nameLine = nullptr;
    engine::GameObject* nameButton = nullptr;
    engine::GameObject* blackPanel = nullptr;
    int tab_ = 0;
    int asked_ = 0;  // answers to an earlier tab's questions are dropped
    // Answers may come after the screen is gone: they look here first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool leaving_ = false;
    bool editing_ = false;
    std::string saidNote_;  // the name's last note, said once to screen readers
};

void registerLeaderboardScreen(engine::BehaviourRegistry& registry);

}  // namespace game::online
