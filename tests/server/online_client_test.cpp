// The game's own leaderboard client, driven as a player's game would be: the program run
// headless against a real snake-server on a loopback port, with ONLINE SCORES stored on or off.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <regex>
#include <thread>

#include "game/online/daily.h"
#include "server_support.h"
#include "support/cli.h"

namespace {

using namespace server_test;
using testing_support::slurp;
using testing_support::snake;
using testing_support::TempDir;

std::string url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// A headless game on MapHard with nobody steering: the snake runs into the border and the game
// ends on its own within the frames given.
testing_support::Result play(const TempDir& data, const std::string& server, long frames = 600) {
    return snake("--headless --scene MapHard --frames " + std::to_string(frames) + " --data-dir '" +
                     data.path.string() + "' --server " + server,
                 data);
}

json stored(const TempDir& data) { return json::parse(slurp(data.path / "settings.json")); }

std::size_t listed(const json& settings, const char* key) {
    if (!settings.contains(key) || settings[key].get<std::string>().empty()) return 0;
    return json::parse(settings[key].get<std::string>()).size();
}

// A loopback port that counts who connects, and shuts each connection at once.
class CountingPort {
public:
    CountingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no loopback port");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) break;
                ++count_;
                ::close(c);
            }
        });
    }
    ~CountingPort() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    int count() const { return count_; }

private:
    int fd_ = -1, port_ = 0;
    std::atomic<int> count_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(OnlineClientTest, WithTheSwitchOffTheGameNeverConnectsAndWithItOnItDoes) {
    CountingPort port;
    for (const bool on : {false, true}) {
        TempDir data;
        if (on) data.write("settings.json", R"({"onlineScores": 1})");
        const auto r = play(data, url(port.port()));
        EXPECT_EQ(r.status, 0) << r.err;
        if (on) {
            EXPECT_GT(port.count(), 0) << "the switch on should have reached the server";
        } else {
            EXPECT_EQ(port.count(), 0) << "a connection with ONLINE SCORES off";
        }
    }
}

TEST(OnlineClientTest, AFinishedGameOnATicketIsRankedOnItsMapsBoard) {
    // The headless clock runs far ahead of the wall clock; the slack lets the gate pass it.
    Server s(freshDb(), {"--clock-slack", "600"});
    TempDir data;
    data.write("settings.json", R"({"onlineScores": 1})");
    const auto r = play(data, url(s.port()));
    ASSERT_EQ(r.status, 0) << r.err << s.log();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(online: ranked #1 of 1 on (MapHard-r[0-9]+), score (\d+))")))
        << r.out << r.err;
    const auto top = s.get("/api/v1/boards/" + m[1].str() + "/top");
    ASSERT_EQ(top.status, 200);
    ASSERT_EQ(top.body["entries"].size(), 1u);
    EXPECT_EQ(std::to_string(top.body["entries"][0]["score"].get<int>()), m[2].str());
    // The player the game made is the one on the board, under the name it stored.
    const json st = stored(data);
    EXPECT_EQ(top.body["entries"][0]["player"].get<std::int64_t>(), std::stoll(st["online.player"].get<std::string>()));
    EXPECT_EQ(top.body["entries"][0]["name"], st["online.name"]);
    EXPECT_EQ(listed(st, "online.pending"), 0u);
    EXPECT_EQ(listed(st, "online.tickets"), 3u) << "tickets kept for the games to come";
}

TEST(OnlineClientTest, ARunFinishedOfflineWaitsInTheStoreAndIsSentOnceTheServerAnswers) {
    TempDir data;
    data.write("settings.json", R"({"onlineScores": 1})");
    std::string db;
    int deadPort = 0;
    {
        Server s(freshDb(), {"--clock-slack", "600"});
        db = s.db();
        deadPort = s.port();
        // Too short a run for a game to end: the program only makes its player and keeps tickets.
        const auto r = play(data, url(s.port()), 5);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(listed(stored(data), "online.tickets"), 3u);
    }
    // The server is gone: the game plays on a kept ticket and its run stays in the store.
    const auto offline = play(data, url(deadPort));
    EXPECT_EQ(offline.status, 0) << offline.err;
    EXPECT_EQ(offline.out.find("ranked"), std::string::npos) << offline.out;
    EXPECT_NE(offline.err.find("1 run(s) kept to send later"), std::string::npos) << offline.err;
    EXPECT_EQ(listed(stored(data), "online.pending"), 1u);
    EXPECT_EQ(listed(stored(data), "online.tickets"), 2u);

    // Back, on the same database: the next start sends the kept run before anything else.
    Server again(db, {"--clock-slack", "600"});
    const auto later = play(data, url(again.port()), 5);
    EXPECT_EQ(later.status, 0) << later.err << again.log();
    EXPECT_NE(later.out.find("online: ranked #1 of 1 on MapHard-r"), std::string::npos) << later.out << later.err;
    EXPECT_EQ(listed(stored(data), "online.pending"), 0u);
}

TEST(OnlineClientTest, ANameTypedOnTheLeaderboardRenamesThePlayerOnTheServer) {
    Server s(freshDb());
    TempDir data;
    data.write("settings.json", R"({"onlineScores": 1})");
    // NAME tapped, the field's text typed, Enter keeps it.
    data.write("name.txt", "5 press nameButton\n6 type Native Name\n7 key enter\n");
    const auto r = snake("--headless --scene LeaderboardScene --frames 30 --data-dir '" + data.path.string() +
                             "' --input '" + (data.path / "name.txt").string() + "' --server " + url(s.port()),
                         data);
    ASSERT_EQ(r.status, 0) << r.err << s.log();
    const json st = stored(data);
    EXPECT_EQ(st["online.name"], "Native Name") << r.err;
    EXPECT_EQ(st.value("online.rename", ""), "") << "taken by the server, nothing left to send";
    const auto player = s.get("/api/v1/players/" + st["online.player"].get<std::string>() + "/bests");
    ASSERT_EQ(player.status, 200);
    EXPECT_EQ(player.body["name"], "Native Name");
}

TEST(OnlineClientTest, TheGamesDailyIsTheMapTheServerNamesForToday) {
    Server s(freshDb());
    for (int tries = 0; tries < 3; ++tries) {
        const auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        const auto a = s.get("/api/v1/daily");
        const auto after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        // Asked across midnight: the day is not known, ask again.
        if (game::online::utcDate(before) != game::online::utcDate(after)) continue;
        ASSERT_EQ(a.status, 200);
        const std::int64_t date = game::online::utcDate(before);
        char iso[16];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", static_cast<int>(date / 10000),
                      static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
        EXPECT_EQ(a.body["date"], iso);
        EXPECT_EQ(a.body["map"], game::online::dailyMap(date));
        return;
    }
    FAIL() << "the day changed at every ask";
}

TEST(OnlineClientTest, AnAddressOfNoUseIsRefusedOnTheCommandLine) {
    TempDir data;
    for (const std::string bad : {"127.0.0.1:80", "ftp://127.0.0.1", "http://"}) {
        const auto r = play(data, "'" + bad + "'", 5);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--server"), std::string::npos) << bad << r.err;
    }
}

}  // namespace
