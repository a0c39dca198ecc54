// The replay options as a player or a leaderboard script uses them: --replay-out and the
// trace's code of each game that ends, --verify's one line, and a clear refusal of bad codes.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/replay/replay_code.h"
#include "support/cli.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::slurp;
using testing_support::snake;
using testing_support::TempDir;
using testing_support::traceLines;

// Two games on Hard in one run: the snake runs up into the top edge, the player restarts and
// turns right into the right-hand column.
const char* kTwoGames =
    "10 key left\n"
    "12 key up\n"
    "200 press restartButton\n"
    "300 key right\n";

struct Recorded {
    std::vector<std::string> codes;  // --replay-out's lines
    std::vector<json> overFrames;    // the trace frames that carry a code
};

Recorded record(const TempDir& dir, const std::string& extra = "") {
    dir.write("in.txt", kTwoGames);
    const auto r = snake("--headless --scene MapHard --frames 600 --seed 11 --input '" +
                             (dir.path / "in.txt").string() + "' --replay-out '" + (dir.path / "codes.txt").string() +
                             "' --trace '" + (dir.path / "trace.jsonl").string() + "' " + extra,
                         dir);
    EXPECT_EQ(r.status, 0) << r.err;
    Recorded out;
    std::istringstream lines(slurp(dir.path / "codes.txt"));
    for (std::string line; std::getline(lines, line);) out.codes.push_back(line);
    for (const auto& f : traceLines(slurp(dir.path / "trace.jsonl")))
        if (f.contains("replay")) out.overFrames.push_back(f);
    return out;
}

TEST(ReplayCli, EveryGameThatEndsIsWrittenAndVerifiesToWhatWasPlayed) {
    TempDir dir;
    const auto rec = record(dir);
    ASSERT_EQ(rec.codes.size(), 2u);
    ASSERT_EQ(rec.overFrames.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& f = rec.overFrames[i];
        EXPECT_EQ(f["replay"], rec.codes[i]);
        dir.write("code.txt", rec.codes[i] + "\n");
        // The bare code and a file holding it verify alike.
        for (const std::string& arg : {rec.codes[i], (dir.path / "code.txt").string()}) {
            const auto v = snake("--verify '" + arg + "'", dir);
            ASSERT_EQ(v.status, 0) << v.err;
            const auto j = nlohmann::ordered_json::parse(v.out);
            EXPECT_EQ(j["map"], "MapHard");
            EXPECT_EQ(j["score"], f["map"]["score"]);
            EXPECT_EQ(j["length"], f["map"]["snake"].size());
            EXPECT_EQ(j["steps"], f["map"]["steps"]);
            EXPECT_EQ(j["over"], true);
            EXPECT_EQ(j["rules"], game::replay::kRulesVersion);
            // Game time from the map's start, its first frame, to the last step, which came
            // less than a frame before the frame that shows it.
            if (i == 0) {
                const double shown = f["gameTime"].get<double>() - 1.0 / 60;
                EXPECT_LE(j["gameSeconds"].get<double>(), shown + 1e-9);
                EXPECT_GT(j["gameSeconds"].get<double>(), shown - 1.0 / 60);
            }
            EXPECT_EQ(std::vector<std::string>({"map", "score", "length", "steps", "gameSeconds", "over", "rules"}),
                      [&] {
                          std::vector<std::string> keys;
                          for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
                          return keys;
                      }());
        }
    }
    // The second game is a game of its own, from a seed of its own.
    EXPECT_NE(game::replay::decode(rec.codes[0]).replay->seed, game::replay::decode(rec.codes[1]).replay->seed);
}

TEST(ReplayCli, BadCodesAreRefusedInOneLine) {
    TempDir dir;
    const auto rec = record(dir);
    ASSERT_FALSE(rec.codes.empty());
    const std::string code = rec.codes[0];
    auto forged = *game::replay::decode(code).replay;
    forged.score += 50;
    // The moves cut short of the death, the end still claimed; and no end, a score still claimed.
    auto cut = *game::replay::decode(code).replay;
    cut.steps.resize(cut.steps.size() / 2);
    auto left = *game::replay::decode(code).replay;
    left.over = false;
    std::string damaged = code;
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'x' ? 'y' : 'x';
    std::mt19937 rng(3);
    std::string noise(4096, '\0');
    for (auto& c : noise) c = static_cast<char>(rng());
    dir.write("noise.bin", noise);
    dir.write("huge.txt", std::string(10 << 20, 'A'));
    dir.write("empty.txt", "");
    struct Case {
        std::string arg;
        std::string reason;
    };
    const Case cases[] = {
        {code.substr(0, code.size() - 3), "cut short"},
        {damaged, "checksum"},
        {game::replay::encode(forged), "claims a score of"},
        {(dir.path / "noise.bin").string(), "not a replay code"},
        {(dir.path / "huge.txt").string(), "too long"},
        {(dir.path / "empty.txt").string(), "no replay code"},
        {game::replay::encode(cut), "end with the snake alive"},
        {game::replay::encode(left), "a game left in play"},
    };
    for (const auto& c : cases) {
        const auto v = snake("--verify '" + c.arg + "'", dir);
        EXPECT_EQ(v.status, 1) << c.reason;
        EXPECT_NE(v.err.find(c.reason), std::string::npos) << v.err;
        EXPECT_EQ(std::count(v.err.begin(), v.err.end(), '\n'), 1) << v.err;
    }
}

TEST(ReplayCli, AReplayOfAnotherBoardIsRefused) {
    TempDir dir;
    const auto rec = record(dir);
    ASSERT_FALSE(rec.codes.empty());
    // The same scenes, but a snake that starts longer: the code was not made on this board.
    const std::filesystem::path other = dir.path / "scenes";
    std::filesystem::copy(SNAKE_SOURCE_SCENES, other, std::filesystem::copy_options::recursive);
    auto scene = json::parse(slurp(other / "MapHard.json"));
    std::function<void(json&)> longer = [&](json& o) {
        if (o.contains("behaviours"))
            for (auto& b : o["behaviours"])
                if (b["class"] == "MapHard") b["excessLength"] = 5;
        if (o.contains("children"))
            for (auto& c : o["children"]) longer(c);
    };
    for (auto& o : scene["objects"]) longer(o);
    std::ofstream(other / "MapHard.json") << scene.dump();
    const auto v = snake("--verify " + rec.codes[0] + " --scenes '" + other.string() + "'", dir);
    EXPECT_EQ(v.status, 1);
    EXPECT_NE(v.err.find("another board"), std::string::npos) << v.err;
}

TEST(ReplayCli, ShareSavesTheRunsLinkInTheDataFolderAndItPlaysAgain) {
    TempDir dir;
    // Hard: straight up into the edge, then SHARE on the card.
    dir.write("in.txt", "150 press shareButton\n160 press shareCloseButton\n");
    const auto data = dir.path / "data";
    const auto r = snake("--headless --scene MapHard --frames 170 --seed 4 --input '" + (dir.path / "in.txt").string() +
                             "' --data-dir '" + data.string() + "' --trace '" + (dir.path / "t.jsonl").string() + "'",
                         dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::filesystem::path> saved;
    for (const auto& f : std::filesystem::directory_iterator(data / "replays")) saved.push_back(f.path());
    ASSERT_EQ(saved.size(), 1u);
    const std::string text = slurp(saved[0]);
    EXPECT_EQ(text.rfind("I scored 0 on HARD in Snake\n", 0), 0u) << text;
    EXPECT_NE(text.find("#r="), std::string::npos) << text;
    const auto frames = traceLines(slurp(dir.path / "t.jsonl"));
    EXPECT_TRUE(testing_support::has(frames[155]["shown"], "sharePanel"));
    EXPECT_FALSE(testing_support::has(frames[165]["shown"], "sharePanel"));
    // The saved file is a replay like any code.
    const auto v = snake("--verify '" + saved[0].string() + "'", dir);
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(json::parse(v.out)["steps"], frames.back()["map"]["steps"]);
    // Opened from outside, the run plays to its card, which offers its map.
    const auto watched = snake("--headless --frames 200 --trace - --replay '" + saved[0].string() + "'", dir);
    ASSERT_EQ(watched.status, 0) << watched.err;
    const auto last = traceLines(watched.out).back();
    EXPECT_EQ(last["scene"], "MapHard");
    EXPECT_EQ(last["map"]["playback"], true);
    EXPECT_TRUE(testing_support::has(last["shown"], "gameOverScene"));
    EXPECT_EQ(last["map"]["restartLabel"], "PLAY THIS MAP");
}

// Runs the game with the trace on a pipe and every file it writes limited to `maxBytes` (a disk
// that fills), and returns the trace.
std::string traceUnderFileLimit(const std::vector<std::string>& args, rlim_t maxBytes) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        const rlimit limit{maxBytes, maxBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<char*> argv{const_cast<char*>(SNAKE_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(SNAKE_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the game ended with status " << status;
    return text;
}

TEST(ReplayCli, ShareWritesOnlyIntoARealReplaysFolderAndAFailedSaveLeavesNothingAndSaysSo) {
    using testing_support::has;
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& data, const std::filesystem::path& outside)> plant;
        bool fullDisk;
        const char* note;
    };
    const Case cases[] = {
        {"a real folder", [](auto&, auto&) {}, false, "SAVED IN REPLAYS"},
        {"replays/ is a link out of the data folder",
         [](auto& data, auto& outside) { std::filesystem::create_directory_symlink(outside, data / "replays"); }, false,
         "NOT SAVED"},
        {"replays is a file", [](auto& data, auto&) { std::ofstream(data / "replays") << "mine"; }, false, "NOT SAVED"},
        {"the disk is full", [](auto&, auto&) {}, true, "NOT SAVED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("in.txt", "150 press shareButton\n160 press shareCloseButton\n");
        const auto data = dir.path / "data", outside = dir.path / "outside";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(outside);
        c.plant(data, outside);
        const std::vector<std::string> args = {"--headless", "--scene",     "MapHard",
                                               "--frames",   "170",         "--seed",
                                               "4",          "--input",     (dir.path / "in.txt").string(),
                                               "--data-dir", data.string(), "--trace",
                                               "-"};
        // Files of no more than a byte: the settings and the saved run fail, the piped trace does not.
        const auto trace = traceUnderFileLimit(args, c.fullDisk ? 1 : RLIM_INFINITY);
        const auto frames = traceLines(trace);
        ASSERT_GT(frames.size(), 155u);
        EXPECT_TRUE(has(frames[155]["shown"], "sharePanel"));
        EXPECT_EQ(frames[155]["qr"]["note"], c.note);
        // Nothing lands outside, and a failed save leaves no file behind, empty or not.
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        std::vector<std::filesystem::path> saved;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(data / "replays")))
            for (const auto& f : std::filesystem::directory_iterator(data / "replays")) saved.push_back(f.path());
        EXPECT_EQ(saved.size(), std::string(c.note) == "SAVED IN REPLAYS" ? 1u : 0u) << testing::PrintToString(saved);
        for (const auto& f : saved) {
            EXPECT_GT(std::filesystem::file_size(f), 0u);
            EXPECT_EQ(std::filesystem::status(f).permissions() & std::filesystem::perms::others_read,
                      std::filesystem::perms::none);
        }
    }
}

// The state of the card and the run in a trace frame, as a player sees it.
struct Seen {
    bool card, watchBest, bar, playback;
    long steps;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& s, std::ostream* os) {
        *os << "{card " << s.card << ", watchBest " << s.watchBest << ", bar " << s.bar << ", playback " << s.playback
            << ", steps " << s.steps << "}";
    }
};
Seen seenAt(const json& f) {
    using testing_support::has;
    return {has(f["shown"], "gameOverScene"), has(f["shown"], "watchBestButton"), has(f["shown"], "replayBar"),
            f["map"]["playback"].get<bool>(), f["map"]["steps"].get<long>()};
}

TEST(ReplayCli, WatchBestPlaysTheMapsBestRunFromAnotherGamesCardAndLeavingReturnsToIt) {
    TempDir dir;
    // Two games that both score nothing: the first stays the best run, since a tie keeps it. On
    // the second one's card: WATCH BEST, its end, WATCH on that card, then LEAVE.
    dir.write("in.txt", std::string(kTwoGames) +
                            "430 press watchBestButton\n"
                            "665 press watchButton\n"
                            "740 press replayLeaveButton\n");
    const auto data = dir.path / "data";
    const auto r = snake("--headless --scene MapHard --frames 900 --seed 11 --input '" +
                             (dir.path / "in.txt").string() + "' --replay-out '" + (dir.path / "codes.txt").string() +
                             "' --data-dir '" + data.string() + "' --trace '" + (dir.path / "t.jsonl").string() + "'",
                         dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(slurp(dir.path / "codes.txt"));
    std::vector<std::string> codes;
    for (std::string line; std::getline(lines, line);) codes.push_back(line);
    ASSERT_EQ(codes.size(), 2u) << "a run played back is recorded by nobody";
    const auto settings = json::parse(slurp(data / "settings.json"));
    EXPECT_EQ(settings["bestRun.MapHard"], codes[0]);
    const auto frames = traceLines(slurp(dir.path / "t.jsonl"));
    ASSERT_EQ(frames.size(), 900u);
    const long first = frames[150]["map"]["steps"], second = frames[425]["map"]["steps"];
    ASSERT_NE(first, second);
    struct At {
        int frame;
        Seen seen;
        const char* what;
    };
    const At expected[] = {
        {150, {true, false, false, false, first}, "the first game's card: it is the best run"},
        {425, {true, true, false, false, second}, "the second game's card offers the best run"},
        {500, {false, false, true, true, -1}, "the best run plays on its bar"},
        {660, {true, false, false, true, first}, "its own card at its end needs no WATCH BEST"},
        {730, {false, false, true, true, -1}, "WATCH there plays it again"},
        {880, {true, true, false, true, second}, "LEAVE returns to the second game's card"},
    };
    for (const auto& e : expected) {
        auto seen = seenAt(frames[e.frame]);
        // A run still playing is somewhere short of its end.
        if (e.seen.steps < 0) {
            EXPECT_LT(seen.steps, first) << e.what;
            seen.steps = -1;
        }
        EXPECT_EQ(seen, e.seen) << e.what;
    }
    EXPECT_EQ(frames[880]["map"]["snake"], frames[425]["map"]["snake"]);

    // The next start of the game reads the best run back: another game's card offers it
    // (seed 4 runs straight up into the edge).
    const auto again =
        snake("--headless --scene MapHard --frames 400 --seed 4 --trace - --data-dir '" + data.string() + "'", dir);
    ASSERT_EQ(again.status, 0) << again.err;
    const auto last = traceLines(again.out).back();
    EXPECT_TRUE(testing_support::has(last["shown"], "watchBestButton")) << again.err;

    // A run opened from outside offers the best run too, and LEAVE returns to its card, which
    // still offers to play the map.
    dir.write("shared.txt", "200 press watchBestButton\n280 press replayLeaveButton\n");
    const auto shared = snake("--headless --frames 460 --trace - --replay " + codes[1] + " --input '" +
                                  (dir.path / "shared.txt").string() + "' --data-dir '" + data.string() + "'",
                              dir);
    ASSERT_EQ(shared.status, 0) << shared.err;
    const auto watched = traceLines(shared.out);
    ASSERT_EQ(watched.size(), 460u);
    EXPECT_EQ(seenAt(watched[190]), (Seen{true, true, false, true, second})) << "the shared run's card";
    // The best run plays: the snake where the first game's was after as many steps.
    const auto best = seenAt(watched[330]);
    EXPECT_TRUE(best.bar && best.playback && !best.card);
    ASSERT_GT(best.steps, 3);
    const auto sameStep = std::find_if(frames.begin() + 491, frames.begin() + 575,
                                       [&](const json& f) { return f["map"]["steps"] == best.steps; });
    ASSERT_NE(sameStep, frames.begin() + 575);
    EXPECT_EQ(watched[330]["map"]["snake"], (*sameStep)["map"]["snake"]);
    EXPECT_EQ(seenAt(watched[455]), (Seen{true, true, false, true, second})) << "back on the shared run's card";
    EXPECT_EQ(watched[455]["map"]["restartLabel"], "PLAY THIS MAP");
}

TEST(ReplayCli, ARunOpenedFromOutsideIsNeverThePlayersBestRun) {
    TempDir dir;
    const auto corpus = testing_support::replayCorpus();
    const auto& game = corpus["games"][0];
    ASSERT_EQ(game["map"], "MapEasy");
    ASSERT_GT(game["score"].get<int>(), 0);
    const auto data = dir.path / "data";
    const auto r = snake("--headless --frames 1200 --trace - --replay " + game["code"].get<std::string>() +
                             " --data-dir '" + data.string() + "'",
                         dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto last = traceLines(r.out).back();
    ASSERT_TRUE(testing_support::has(last["shown"], "gameOverScene")) << "the run played to its end";
    EXPECT_EQ(last["map"]["score"], game["score"]);
    // Its card has no best run to offer either: the map has none of the player's.
    EXPECT_FALSE(testing_support::has(last["shown"], "watchBestButton"));
    const auto stored =
        std::filesystem::exists(data / "settings.json") ? json::parse(slurp(data / "settings.json")) : json::object();
    EXPECT_FALSE(stored.contains("bestRun.MapEasy")) << stored.dump();
}

TEST(ReplayCli, ACodeThatCannotBePlayedSaysWhyOnScreenAndOpensTheMainMenu) {
    TempDir dir;
    const std::string good = testing_support::replayCorpus()["games"][0]["code"];
    auto decoded = game::replay::decode(good);
    ASSERT_TRUE(decoded.replay.has_value()) << decoded.error;
    // The same run, as if recorded on a board of other fields: its code is sound.
    auto elsewhere = *decoded.replay;
    elsewhere.board ^= 1;
    dir.write("damaged.txt", good.substr(0, good.size() / 2) + "\n");
    struct Case {
        const char* what;
        std::string args;
        const char* reason;  // in the line on screen and on standard error
    };
    const Case cases[] = {
        {"another board", "--replay " + game::replay::encode(elsewhere), "another board"},
        {"another board, a map asked for", "--scene MapHard --replay " + game::replay::encode(elsewhere),
         "another board"},
        {"a damaged code", "--replay " + good.substr(0, 20) + (good[20] == 'A' ? "B" : "A") + good.substr(21),
         "damaged"},
        {"a file of a cut code", "--replay '" + (dir.path / "damaged.txt").string() + "'", "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = snake("--headless --frames 120 --trace - " + c.args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("snake: --replay: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        const auto frames = traceLines(r.out);
        ASSERT_EQ(frames.size(), 120u);
        for (const auto& f : frames) {
            ASSERT_EQ(f["scene"], "NewMainMenu") << "frame " << f["frame"];
            ASSERT_FALSE(f.contains("map")) << "a game started on the map the code names";
        }
        // What a screen reader hears is what the screen shows: the note's two lines.
        std::string said;
        for (const auto& line : frames[0]["announce"])
            if (line.get<std::string>().find("THIS REPLAY CANNOT BE PLAYED") != std::string::npos) said = line;
        EXPECT_NE(said.find(c.reason), std::string::npos) << frames[0]["announce"].dump();
    }
}

TEST(ReplayCli, TheReplayOptionsAreRefusedWhereTheyMeanNothing) {
    TempDir dir;
    for (const char* args : {"--replay-out x.txt", "--verify abc --headless --frames 3"}) {
        const auto r = snake(args, dir);
        EXPECT_EQ(r.status, 2) << args;
    }
}

}  // namespace
