/*
 * Drives engine::JsonFileStore against real files in a temporary folder, checking what it holds in
 * memory, what lands on disk and what it logs. The usual path is to prepare a file or set values,
 * then open another store on the same path, because a fresh one has to get its values from disk.
 * The optional constructor arguments (a log callback, a number filter, a text rule and a merge
 * rule) bring in damage handling, texts and sharing between copies. The sharing tests keep two
 * stores open at once or take the lock file by hand, so the order of opening, writing and
 * unlocking matters there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/store.h"
#include "support/cli.h"
#include "support/harness.h"

namespace {

using testing_support::TempDir;

TEST(StoreTest, ValuesSurviveANewStoreAndAreWrittenOnlyWhenChanged) {
    TempDir dir;
    // The "data" folder does not exist yet, so the store has to create it before its first write
    // can succeed.
    const auto file = dir.path / "data" / "settings.json";
    {
        engine::JsonFileStore s(file, nullptr);
        EXPECT_FALSE(s.get("HighScoreEasy").has_value());
        // Sixty sets of the same value count as one write, as only the first changes anything.
        // With isMuted that makes the 2 expected below. A game may thus call set every frame
        // without touching the disk each time.
        for (int i = 0; i < 60; ++i) s.set("HighScoreEasy", 42);
        s.set("isMuted", 1);
        EXPECT_EQ(s.writes(), 2);
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    }
    engine::JsonFileStore again(file, nullptr);
    EXPECT_EQ(again.get("HighScoreEasy", 10), 42);
    EXPECT_EQ(again.get("isMuted", 0), 1);
    // A key that was not stored yields the caller's fallback. The odd 7 shows that it is the
    // fallback coming back and not a stored 0 or 1.
    EXPECT_EQ(again.get("isController", 7), 7);
}

TEST(StoreTest, DamagedFileIsKeptAsideWithOneLogLine) {
    // In order: text that does not parse, valid JSON that is no object, a string where a number
    // belongs, a number too large for 32 bits, and 2^64 - 1, which a careless cast to a signed
    // type would turn into -1 instead of rejecting.
    const char* damaged[] = {"{not json", "[1, 2]", "{\"HighScore\": \"ten\"}", "{\"HighScore\": 99999999999}",
                             "{\"HighScore\": 18446744073709551615}"};
    for (const char* text : damaged) {
        TempDir dir;
        const auto file = dir.path / "settings.json";
        std::ofstream(file) << text;
        std::vector<std::string> lines;
        engine::JsonFileStore s(file, [&](const std::string& l) { lines.push_back(l); });
        EXPECT_FALSE(s.get("HighScore").has_value()) << text;
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_NE(lines[0].find("damaged"), std::string::npos);
        // Counted by prefix, since the name of the copy set aside goes on after "damaged" with an
        // ending the test does not fix.
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            if (entry.path().filename().string().find("settings.json.damaged") == 0) ++aside;
        EXPECT_EQ(aside, 1) << text;
        s.set("HighScore", 12);  // the game goes on and saves anew
        // Read through a temporary second store, so that the 12 comes from the file and not from
        // the memory of `s`.
        EXPECT_EQ(engine::JsonFileStore(file, nullptr).get("HighScore", 0), 12);
    }
}

// The files in `folder` but the lock file that every copy of the game shares, which stays.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "settings.json.lock") names.push_back(entry.path().filename());
    // A directory iterator gives entries in no set order, so they are sorted to let callers
    // compare whole lists and index into them.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StoreTest, AValueThatIsNoIntegerIsDroppedAloneAndTheSoundOnesAreKeptOnDisk) {
    struct Case {
        std::string text;
        std::map<std::string, std::int32_t> kept;
        std::vector<std::string> dropped;
    };
    // Each case lists what must stay and which keys the log line must name. 4294967296 is 2^32,
    // which would become 0 if merely cut to 32 bits, and 1e40 is a number but no integer. The -7
    // is missing from `kept` yet not listed as dropped, because the filter below refuses it and
    // not the damage check. "ghost" stays although no rule mentions it: unknown keys are kept.
    const std::vector<Case> cases = {
        {R"({"HighScoreEasy": 100, "isMuted": "yes"})", {{"HighScoreEasy", 100}}, {"isMuted"}},
        {R"({"isController": 1, "HighScoreHard": 1e40, "HighScoreUltra": [3], "isMuted": true})",
         {{"isController", 1}},
         {"HighScoreHard", "HighScoreUltra", "isMuted"}},
        {R"({"HighScore": 4294967296, "HighScoreEasy": -7, "ghost": 0})", {{"ghost", 0}}, {"HighScore"}},
    };
    // Negative scores are refused by the game's own rule, without making the file damaged.
    auto accept = [](const std::string& key, std::int32_t v) { return key.rfind("HighScore", 0) != 0 || v >= 0; };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.path / "settings.json";
        std::ofstream(file) << c.text;
        std::vector<std::string> lines;
        {
            engine::JsonFileStore s(
                file, [&](const std::string& l) { lines.push_back(l); }, accept);
            EXPECT_EQ(s.values(), c.kept) << c.text;
        }
        const auto damagedLine = std::find_if(
            lines.begin(), lines.end(), [](const std::string& l) { return l.find("damaged") != std::string::npos; });
        // Has to be an ASSERT, as the loop over `dropped` dereferences this iterator. Other log
        // lines may appear beside it; the count that follows demands exactly one that speaks of
        // damage.
        ASSERT_NE(damagedLine, lines.end()) << c.text;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("damaged") != std::string::npos; }),
                  1);
        for (const auto& key : c.dropped) EXPECT_NE(damagedLine->find(key), std::string::npos) << *damagedLine;
        const auto names = namesIn(dir.path);
        // Two names mean the rewritten settings.json and the damaged copy. Stopping here on any
        // other count keeps the two index accesses below within range.
        ASSERT_EQ(names.size(), 2u) << c.text;
        EXPECT_EQ(names[0], "settings.json");
        EXPECT_EQ(names[1].rfind("settings.json.damaged-", 0), 0u) << names[1];
        // The sound values survive the next start even though nothing was set in this one.
        EXPECT_EQ(engine::JsonFileStore(file, nullptr, accept).values(), c.kept) << c.text;
    }
}

TEST(StoreTest, TheTemporaryFileIsFreshNeverFollowsALinkAndStaleOnesAreRemoved) {
    TempDir dir;
    const auto data = dir.path / "data";
    std::filesystem::create_directories(data);
    dir.write("outside.txt", "not the game's");
    // What a killed run leaves behind, and a link planted where the temporary file once went.
    std::filesystem::create_symlink(dir.path / "outside.txt", data / "settings.json.tmp");
    dir.write("data/settings.json.tmp-k1lled", "{\"HighScoreEasy\": 3");
    dir.write("data/notes.txt", "the player's");
    engine::JsonFileStore s(data / "settings.json", nullptr);
    // Opening the store does the cleaning: the planted link and the leftover with a suffix are
    // both gone before any set, while a file the store does not own stays. No settings.json is
    // listed, because nothing has been written yet.
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"notes.txt"})) << "stale temporary files removed at start";
    s.set("HighScoreEasy", 77);
    s.set("HighScoreEasy", 78);
    // Had the cleaning or either write gone through the link, this file outside the folder would
    // hold JSON or be missing.
    EXPECT_EQ(testing_support::slurp(dir.path / "outside.txt"), "not the game's");
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"notes.txt", "settings.json"}));
    EXPECT_FALSE(std::filesystem::is_symlink(data / "settings.json"));
    EXPECT_EQ(engine::JsonFileStore(data / "settings.json", nullptr).get("HighScoreEasy", 0), 78);
}

}  // namespace

namespace {

// Keys under "text." hold text; a text holding "bad" is one the game never stores.
const engine::Store::TextRule kTexts{[](const std::string& key) { return key.rfind("text.", 0) == 0; },
                                     [](const std::string&, const std::string& text) {
                                         // The rule answers with its objection, so an empty string
                                         // means the text is accepted.
                                         return text.find("bad") == std::string::npos ? "" : "it is bad";
                                     }};

TEST(StoreTest, TextsSitBesideTheNumbersInTheSameFile) {
    TempDir dir;
    const auto file = dir.path / "settings.json";
    {
        engine::JsonFileStore s(file, nullptr, nullptr, kTexts);
        s.set("HighScoreEasy", 42);
        s.setText("text.a", "AbC-_9");
        s.setText("text.a", "AbC-_9");
        s.setText("text.b", "ünïcode");
        // One write for the number and one for each of the two texts; setting text.a again to the
        // same text adds none.
        EXPECT_EQ(s.writes(), 3);
    }
    // A file of JSON strings under their keys, so that a reader of numbers only drops them as
    // damage and keeps the numbers.
    const auto doc = nlohmann::json::parse(testing_support::slurp(file));
    // Compared as parsed JSON, so neither key order nor spacing in the file matters.
    EXPECT_EQ(doc, nlohmann::json({{"HighScoreEasy", 42}, {"text.a", "AbC-_9"}, {"text.b", "ünïcode"}}));
    engine::JsonFileStore again(file, nullptr, nullptr, kTexts);
    EXPECT_EQ(again.getText("text.a"), "AbC-_9");
    EXPECT_EQ(again.getText("text.b"), "ünïcode");
    EXPECT_EQ(again.get("HighScoreEasy", 0), 42);
    // A key has one kind: asking for a number as a text, or for a text as a number, finds nothing
    // rather than converting it.
    EXPECT_FALSE(again.getText("HighScoreEasy").has_value());
    EXPECT_FALSE(again.get("text.a").has_value());
}

TEST(StoreTest, ATextOfTheWrongKindIsDamageAndOneTheGameNeverStoresIsDroppedWithOneLine) {
    struct Case {
        std::string text;
        std::map<std::string, std::int32_t> numbers;
        std::map<std::string, std::string> texts;
        bool damaged;
        int lines;
    };
    // A value of the wrong kind is damage: the file is set aside and a line logged. A text the
    // rule refuses costs a line but leaves no copy aside. The last case has both, the list under
    // text.a and the "bad" under text.b, hence damaged with 2 lines.
    const std::vector<Case> cases = {
        {R"({"HighScore": 3, "text.a": "fine"})", {{"HighScore", 3}}, {{"text.a", "fine"}}, false, 0},
        {R"({"HighScore": "3", "text.a": "fine"})", {}, {{"text.a", "fine"}}, true, 1},
        {R"({"HighScore": 3, "text.a": 7})", {{"HighScore", 3}}, {}, true, 1},
        {R"({"HighScore": 3, "text.a": "bad one", "text.b": "good"})",
         {{"HighScore", 3}},
         {{"text.b", "good"}},
         false,
         1},
        {R"({"text.a": ["x"], "text.b": "bad", "isMuted": 1})", {{"isMuted", 1}}, {}, true, 2},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.path / "settings.json";
        std::ofstream(file) << c.text;
        std::vector<std::string> lines;
        engine::JsonFileStore s(
            file, [&](const std::string& l) { lines.push_back(l); }, nullptr, kTexts);
        EXPECT_EQ(s.values(), c.numbers) << c.text;
        EXPECT_EQ(s.texts(), c.texts) << c.text;
        EXPECT_EQ(static_cast<int>(lines.size()), c.lines) << c.text;
        // The folder holds settings.json alone when the file was not damaged, and one more name
        // when a copy was set aside.
        const bool aside = namesIn(dir.path).size() == 2;
        EXPECT_EQ(aside, c.damaged) << c.text;
        // What was sound is read back at the next start.
        engine::JsonFileStore again(file, nullptr, nullptr, kTexts);
        for (const auto& [k, t] : c.texts) EXPECT_EQ(again.getText(k), t) << c.text;
    }
}

}  // namespace

namespace {

// Keys under "best" hold bests: numbers where the larger wins, and texts ("best.run") where the
// longer wins. The others are switches.
const engine::Store::TextRule kRunTexts{[](const std::string& key) { return key == "best.run"; }, nullptr};
engine::Store::MergeRule bestsRule() {
    engine::Store::MergeRule rule;
    // The prefix test covers "best.run" too, so numbers and the text share this one answer;
    // betterText then decides between two texts.
    rule.holdsBest = [](const std::string& key) { return key.rfind("best", 0) == 0; };
    rule.betterText = [](const std::string&, const std::string& mine, const std::string& stored) {
        // Strictly longer, so a text of equal length does not count as better than the stored one.
        return mine.size() > stored.size();
    };
    return rule;
}

TEST(StoreTest, TwoCopiesOnOneFileKeepTheBetterBestAndTheNewerSwitch) {
    // Each copy opens the file before either writes, then they write by turns as listed: a
    // number, or a text for "best.run".
    struct Write {
        // Index into `copies`, so 0 or 1.
        int copy;
        std::string key;
        std::variant<std::int32_t, std::string> value;
    };
    struct Case {
        const char* what;
        std::vector<Write> writes;
        std::map<std::string, std::int32_t> numbers;  // what the file holds at the end
        std::map<std::string, std::string> texts;
    };
    const std::vector<Case> cases = {
        {"a switch pressed in the second copy keeps the first's new best",
         {{0, "bestEasy", 40}, {1, "music", 1}},
         {{"bestEasy", 40}, {"music", 1}},
         {}},
        {"a lower best written later loses", {{0, "bestEasy", 40}, {1, "bestEasy", 12}}, {{"bestEasy", 40}}, {}},
        {"a higher best written later wins", {{0, "bestEasy", 12}, {1, "bestEasy", 40}}, {{"bestEasy", 40}}, {}},
        {"the switch changed last wins, the other copy's other switch stays",
         {{0, "music", 1}, {0, "sounds", 0}, {1, "music", 0}},
         {{"music", 0}, {"sounds", 0}},
         {}},
        {"a better best run of the first copy outlives the second's worse one and its switch",
         {{0, "best.run", std::string("longer run")}, {1, "best.run", std::string("short")}, {1, "music", 1}},
         {{"music", 1}},
         {{"best.run", "longer run"}}},
        {"bests of both copies under different keys are both kept",
         {{0, "bestEasy", 7}, {1, "bestHard", 9}, {0, "bestEasy", 8}},
         {{"bestEasy", 8}, {"bestHard", 9}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir.path / "settings.json";
        std::vector<std::unique_ptr<engine::JsonFileStore>> copies;
        // Both stores are built before the first write, so neither has the other's values in
        // memory. What survives of the other copy's values must come from merging with the file at
        // write time.
        for (int i = 0; i < 2; ++i)
            copies.push_back(std::make_unique<engine::JsonFileStore>(file, nullptr, nullptr, kRunTexts, bestsRule()));
        for (const auto& w : c.writes) {
            if (const auto* n = std::get_if<std::int32_t>(&w.value))
                copies[w.copy]->set(w.key, *n);
            else
                copies[w.copy]->setText(w.key, std::get<std::string>(w.value));
        }
        engine::JsonFileStore after(file, nullptr, nullptr, kRunTexts);
        EXPECT_EQ(after.values(), c.numbers);
        EXPECT_EQ(after.texts(), c.texts);
        // The copy that wrote last holds what the file holds.
        EXPECT_EQ(copies[c.writes.back().copy]->values(), c.numbers);
    }
}

TEST(StoreTest, AFirstRecordUnderAnotherCopysBetterOneIsNotWrittenAgainEachFrame) {
    TempDir dir;
    const auto file = dir.path / "settings.json";
    engine::JsonFileStore first(file, nullptr, nullptr, {}, bestsRule());
    engine::JsonFileStore second(file, nullptr, nullptr, {}, bestsRule());
    first.set("bestEasy", 40);
    // The second copy's game passes its own old record but not the first's, frame after frame.
    for (int frame = 0; frame < 60; ++frame) second.set("bestEasy", 12);
    // The first set writes once, and merging with the file teaches this copy the better 40. The
    // other 59 sets offer 12 against 40, which is no improvement, so no write follows. Without
    // taking over the 40, each frame would see a difference and write again.
    EXPECT_EQ(second.writes(), 1);
    EXPECT_EQ(second.get("bestEasy", 0), 40);
    // 41 beats the merged 40, which shows that the copy still saves a real record after its lower
    // ones were turned down.
    second.set("bestEasy", 41);
    EXPECT_EQ(engine::JsonFileStore(file, nullptr).get("bestEasy", 0), 41);
}

TEST(StoreTest, AWriteWaitsForTheLockAnotherCopyHolds) {
    TempDir dir;
    const auto file = dir.path / "settings.json";
    engine::JsonFileStore s(file, nullptr, nullptr, {}, bestsRule());
    // Another copy in the middle of its write holds the lock beside the file.
    const int other = ::open((dir.path / "settings.json.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    // flock locks belong to the open file description, so this separate open conflicts with the
    // store's own even within one process. That lets the test play the other copy without starting
    // a second program.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        s.set("bestEasy", 5);
        done = true;
    });
    // Long enough for an unguarded write to show itself, but it has to stay shorter than the time
    // after which the store gives up on a held lock, as the next test has it do.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load()) << "written while another copy held the lock";
    EXPECT_FALSE(std::filesystem::exists(file));
    // The other copy's write lands meanwhile and is merged, not overwritten.
    std::ofstream(file) << R"({"bestHard": 9, "music": 1})";
    ::flock(other, LOCK_UN);
    ::close(other);
    // Joined before reading, so that the write has finished and the file holds the merged result:
    // the 5 set here beside the two values that landed during the wait.
    writer.join();
    EXPECT_EQ(engine::JsonFileStore(file, nullptr).values(),
              (std::map<std::string, std::int32_t>{{"bestEasy", 5}, {"bestHard", 9}, {"music", 1}}));
}

TEST(StoreTest, ALockHeldOnAndOnIsWrittenPastWithOneLine) {
    TempDir dir;
    const auto file = dir.path / "settings.json";
    std::vector<std::string> lines;
    engine::JsonFileStore s(
        file, [&](const std::string& l) { lines.push_back(l); }, nullptr, {}, bestsRule());
    // A copy that hangs with the lock held must not hang this one: it waits a while, then writes.
    const int other = ::open((dir.path / "settings.json.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // The lock stays held through both sets, so each must get past it by itself. The file ends
    // with 6, yet the log has a single line, so the second late write is not reported again.
    s.set("bestEasy", 5);
    s.set("bestEasy", 6);
    ::close(other);
    EXPECT_EQ(engine::JsonFileStore(file, nullptr).get("bestEasy", 0), 6);
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("held too long"), std::string::npos) << lines[0];
}

}  // namespace
