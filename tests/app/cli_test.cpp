/*
 * Runs the built game as a separate process and judges it by exit status, trace, standard error
 * and the files it leaves. The tests write small input scripts or settings files into a temporary
 * folder, pass their paths on the command line, and read the trace back as one JSON value per
 * frame, so that frames can be indexed by number. Two helpers play the game inside the test
 * process first and write down their key presses. The binary then replays that script, which works
 * only while seed, scene and frame count agree on both sides. Tests about stored settings start
 * the binary twice on the same data folder, and the order of those runs matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "support/cli.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::Harness;
using testing_support::slurp;
using testing_support::snake;
using testing_support::TempDir;
using testing_support::traceLines;

// Status 2 stands for a bad command line or input script, status 1 for a scene that is refused or
// cannot be loaded. The table pins that split together with the word the message must contain.
TEST(CliTest, RefusesBadOptionsScriptsAndScenesWithTheirExitStatus) {
    TempDir dir;
    dir.write("bad.txt", "# a comment\n10 key up\n12 key sideways\n");
    dir.write("swipe.txt", "10 swipe 1 2 3 4 6\n11 swipe 1 2 3 4 0\n");
    dir.write("finger.txt", "10 touch down 2 5 5\n11 touch move 2 6 6\n12 touch up 0 6 6\n");
    dir.write("touch.txt", "10 touch press 2 5 5\n");
    // The JSON is sound and only the class name is unknown, so the failure comes from building the
    // scene and not from parsing it.
    dir.write("Broken.json", "{\"objects\": [{\"name\": \"x\", \"behaviours\": [{\"class\": \"Nope\"}]}]}");
    struct Case {
        std::string args;
        int status;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {"--help", 0, ""},
        {"--version", 0, ""},
        {"--frobnicate", 2, "--frobnicate"},
        {"--headless", 2, "--frames"},
        {"--headless --frames ten", 2, "--frames"},
        {"--headless --frames 5 --dt 0", 2, "--dt"},
        {"--headless --frames 5 --input '" + (dir.path / "bad.txt").string() + "'", 2, "bad.txt:3"},
        {"--headless --frames 5 --input '" + (dir.path / "swipe.txt").string() + "'", 2, "swipe.txt:2"},
        {"--headless --frames 5 --input '" + (dir.path / "finger.txt").string() + "'", 2, "finger.txt:3"},
        {"--headless --frames 5 --input '" + (dir.path / "touch.txt").string() + "'", 2, "touch down"},
        {"--headless --frames 5 --scene ../etc", 1, "refused"},
        {"--headless --frames 5 --scene Missing", 1, "Missing"},
        {"--headless --frames 5 --scenes '" + dir.path.string() + "' --scene Broken", 1, "Nope"},
    };
    for (const auto& c : cases) {
        const auto r = snake(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        // The status alone could come from a different fault than the intended one, so the message
        // is checked too.
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << "\n" << r.err;
    }
    // The loop looks only at standard error; the help text belongs on standard output.
    EXPECT_NE(snake("--help", dir).out.find("--headless"), std::string::npos);
}

TEST(CliTest, HeadlessRunsReplayExactlyWithTheSameSeedAndInput) {
    TempDir dir;
    // Mixes keys, joystick and a button press, so that the replay covers more than one kind of
    // input.
    dir.write("in.txt", "20 key right\n45 key down\n60 joystick -1 0\n90 press pauseButton\n");
    const std::string args =
        "--headless --scene MapEasy --frames 120 --seed 42 --trace - --input '" + (dir.path / "in.txt").string() + "'";
    const auto a = snake(args, dir), b = snake(args, dir);
    ASSERT_EQ(a.status, 0) << a.err;
    // The whole output is compared as text, so a difference in any field of any frame fails the
    // test.
    EXPECT_EQ(a.out, b.out);
    const auto frames = traceLines(a.out);
    // Stops here on a wrong count, because the lines below index up to 119, the last of 120 frames
    // counted from 0.
    ASSERT_EQ(frames.size(), 120u);
    EXPECT_EQ(frames[0]["frame"], 0);
    EXPECT_EQ(frames[119]["scene"], "MapEasy");
    EXPECT_EQ(frames[119]["timeScale"], 0.0);  // paused at frame 90
    // The key goes in at frame 20, and one frame later the map must already report the new
    // direction.
    EXPECT_EQ(frames[21]["map"]["direction"], json({1, 0}));
    // This run has no input script. The comparison is made at frame 5, before the first scripted
    // key at frame 20, so only the seed can account for different fruits.
    const auto other = snake("--headless --scene MapEasy --frames 120 --seed 43 --trace -", dir);
    EXPECT_NE(traceLines(other.out)[5]["map"]["fruits"], frames[5]["map"]["fruits"]);
}

TEST(CliTest, ScriptedPressActsOnlyOnAShownButtonLikeATap) {
    TempDir dir;
    // Restart sits in the game-over panel, hidden during play and in the paused menu.
    dir.write("in.txt", "10 press restartButton\n20 press pauseButton\n30 press restartButton\n40 press nothing\n");
    // The run goes on for 80 frames after the last press, so that a late effect of a refused press
    // would still show in the trace.
    const auto r = snake(
        "--headless --scene MapHard --frames 120 --trace - --input '" + (dir.path / "in.txt").string() + "'", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto frames = traceLines(r.out);
    ASSERT_EQ(frames.size(), 120u);
    // A refused press is reported in the log of the very frame it was scripted for, and it does
    // not end the run.
    EXPECT_EQ(frames[10]["log"], json({"press: button restartButton is hidden"}));
    EXPECT_EQ(frames[30]["log"], json({"press: button restartButton is hidden"}));
    EXPECT_EQ(frames[40]["log"], json({"press: no button named nothing"}));
    EXPECT_EQ(frames[20]["timeScale"], 0.0) << "a shown button is pressed";
    // Looks at every frame and not just the last, since a refused press could change the scene or
    // the panel for a moment and then be covered up.
    for (const auto& f : frames) {
        ASSERT_EQ(f["scene"], "MapHard") << "frame " << f["frame"];
        ASSERT_EQ(std::count(f["shown"].begin(), f["shown"].end(), "blackPanel"), 0) << "frame " << f["frame"];
    }
}

TEST(CliTest, DebugLogGoesToTheTraceAndToStandardErrorOnlyWhenVerbose) {
    TempDir dir;
    dir.write("in.txt", "5 press map1\n10 press playButton\n");
    const std::string args = "--headless --frames 90 --trace - --input '" + (dir.path / "in.txt").string() + "'";
    // The same script runs with and without the flag: the trace must carry the line both times,
    // standard error only with --verbose.
    for (bool verbose : {false, true}) {
        const auto r = snake(args + (verbose ? " --verbose" : ""), dir);
        ASSERT_EQ(r.status, 0) << r.err;
        bool traced = false;
        for (const auto& f : traceLines(r.out))
            for (const auto& line : f["log"]) traced = traced || line == "clicked";
        EXPECT_TRUE(traced);
        // Compares two truth values, so one line checks both directions: present when verbose,
        // absent when not.
        EXPECT_EQ(r.err.find("clicked") != std::string::npos, verbose) << r.err;
    }
}

TEST(CliTest, ATallScreenGetsATallCanvasWithTheBarsAtItsEnds) {
    TempDir dir;
    struct Case {
        std::string screen;
        int height;
    };
    // Gives back a null value when the frame has no button of that name.
    auto rectOf = [](const json& frame, const std::string& name) {
        for (const auto& b : frame["buttons"])
            if (b["name"] == name) return b["rect"];
        return json();
    };
    // A run without --screen serves as the reference; the heights below are measured against its
    // 1280.
    const auto base = traceLines(snake("--headless --scene MapEasy --frames 2 --trace -", dir).out).back();
    // 16:9 and squatter keep 1280 (and letterbox); 21:9 and taller stop at 1680.
    for (const Case& c : {Case{"1080x1920", 1280}, Case{"1080x2340", 1560}, Case{"1080x2520", 1680},
                          Case{"1536x2048", 1280}, Case{"1080x2880", 1680}}) {
        const auto r = snake("--headless --scene MapEasy --frames 2 --trace - --screen " + c.screen, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto f = traceLines(r.out).back();
        // The width stays 720 and the height follows the screen within limits. 1080x2340 gives 720
        // * 2340 / 1080 = 1560. 1080x2880 would give 1920 and is held at 1680, while 1536x2048
        // would give 960 and is raised to 1280.
        EXPECT_EQ(f["canvas"], json({720, c.height})) << c.screen;
        const float extra = static_cast<float>(c.height - 1280);
        // The score bar's pause button stays at the top, the arrows go down with the bottom.
        EXPECT_EQ(rectOf(f, "pauseButton"), rectOf(base, "pauseButton")) << c.screen;
        // Element 1 of the rectangle is its vertical position, which grows downwards: on a canvas
        // of 1560 the arrow lies 1560 - 1280 = 280 lower than in the reference run.
        EXPECT_EQ(rectOf(f, "rightButton")[1].get<float>(), rectOf(base, "rightButton")[1].get<float>() + extra);
    }
    // A size without a height is a bad option, hence status 2.
    EXPECT_EQ(snake("--headless --frames 2 --screen 1080", dir).status, 2);
}

TEST(CliTest, ScreenshotNeedsNoDisplay) {
    TempDir dir;
    const auto png = dir.path / "shot.png";
    // The prefix removes the variables that X11 and Wayland programs use to find a display, so the
    // test means the same on a desktop as on a build machine.
    const auto r = snake("--screenshot '" + png.string() + "' --scene PlayinScene --frames 30", dir,
                         "env -u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(png, std::ios::binary);
    // Zeroed first, so that a file that is empty or cut short fails the comparison instead of
    // comparing leftover memory.
    char magic[8] = {};
    in.read(magic, 8);
    // A PNG file begins with one non-text byte followed by the letters PNG, so the comparison
    // starts at the second byte.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    // A size floor, because the signature alone would also pass for a file with hardly any picture
    // in it.
    EXPECT_GT(std::filesystem::file_size(png), 5000u);
}

TEST(CliTest, WindowedGameWithoutADisplaySaysSoAndFails) {
    TempDir dir;
    const auto r = snake("--scene MapEasy", dir, "env -u DISPLAY -u WAYLAND_DISPLAY");
    // Any failing status will do here; what counts is that the message mentions the display.
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
}

// Steers toward the first fruit, recording the key presses, so that the binary can replay a
// game that scores.
std::string scriptThatScores(std::uint64_t seed, int frames, int& finalScore) {
    // Plays inside the test process. The seed must be the one later given to the binary, or the
    // fruits would lie elsewhere and the recorded keys would miss them.
    Harness h("MapEasy", seed);
    std::ostringstream script;
    for (int f = 0; f < frames; ++f) {
        engine::FrameInput in;
        // The map is consulted only once frame 0 has run, so the first frame gets no input.
        if (f > 0) {
            const auto& m = h.map();
            const auto head = m.head(), fruit = m.fruitCells()[0], dir = m.currentDirection();
            const char* name = nullptr;
            engine::Key k{};
            // Turns sideways only while moving up or down, so it never asks for a reversal. With
            // the head at (3,4), the fruit at (6,8) and the snake going up, it presses right, runs
            // on to column 6, and then the branch below presses up.
            if (fruit.x != head.x && dir.x == 0) {
                name = fruit.x > head.x ? "right" : "left";
                k = fruit.x > head.x ? engine::Key::Right : engine::Key::Left;
            } else if (fruit.x == head.x && dir.y == 0) {
                // Reached once the column is right and the snake still moves sideways. If it
                // already moves vertically no key is pressed, and the snake simply goes on.
                name = fruit.y > head.y ? "up" : "down";
                k = fruit.y > head.y ? engine::Key::Up : engine::Key::Down;
            }
            // Presses on even frames only, so two presses are never on neighbouring frames.
            if (name && f % 2 == 0) {
                // The same key goes to the harness and into the script under the same frame
                // number; if the two ever differed, the replay would part from this game.
                in.press(k);
                script << f << " key " << name << "\n";
            }
        }
        h.frame(in);
    }
    // Read after the last frame, so it equals the score at the end of a replay only if that runs
    // for the same number of frames.
    finalScore = h.trace()["map"]["score"];
    return script.str();
}

TEST(CliTest, HighScoresSurviveARestartAndEachMapKeepsItsOwn) {
    TempDir dir;
    int score = 0;
    // Seed 5 and 1500 frames must match the command line below.
    dir.write("play.txt", scriptThatScores(5, 1500, score));
    // An untouched map shows a high score of 10, as MapHard does further down, so the score has to
    // beat 10 before it can prove that anything was stored.
    ASSERT_GT(score, 10) << "the steering script should score";
    const std::string data = " --data-dir '" + (dir.path / "data").string() + "'";
    const auto played = snake("--headless --scene MapEasy --seed 5 --frames 1500 --trace - --input '" +
                                  (dir.path / "play.txt").string() + "'" + data,
                              dir);
    ASSERT_EQ(played.status, 0) << played.err;
    // Shows that the replay really followed the recorded game, before the stored high score is
    // compared with its result.
    EXPECT_EQ(traceLines(played.out).back()["map"]["score"], score);

    // Two frames without input are too short to earn this score, so the label can only come from
    // the data folder.
    const auto again = snake("--headless --scene MapEasy --frames 2 --trace -" + data, dir);
    EXPECT_EQ(traceLines(again.out).back()["labels"]["highScore"], "HIGH SCORE: " + std::to_string(score));
    const auto hard = snake("--headless --scene MapHard --frames 2 --trace -" + data, dir);
    EXPECT_EQ(traceLines(hard.out).back()["labels"]["highScore"], "HIGH SCORE: 10");
    const json stored = json::parse(slurp(dir.path / "data" / "settings.json"));
    EXPECT_EQ(stored["HighScoreEasy"], score);
    // Showing the default of 10 must not write it: a map that set no best leaves no entry in the
    // file.
    EXPECT_FALSE(stored.contains("HighScoreHard"));
}

TEST(CliTest, SettingsChosenInOneRunApplyFromTheFirstSceneOfTheNext) {
    TempDir dir;
    // The first press opens the settings; the others wait until frame 80, so that the scene change
    // is over and their buttons are shown.
    dir.write("choose.txt", "5 press settings\n80 press joystickController\n85 press music\n");
    const std::string data = " --data-dir '" + (dir.path / "data").string() + "'";
    const auto chose =
        snake("--headless --frames 90 --trace - --input '" + (dir.path / "choose.txt").string() + "'" + data, dir);
    ASSERT_EQ(chose.status, 0) << chose.err;
    const auto last = traceLines(chose.out).back();
    EXPECT_EQ(last["scene"], "SettingsScene");
    EXPECT_EQ(last["settings"]["controllerX"], 1);
    EXPECT_EQ(last["settings"]["isMuted"], true);

    // Starts directly in MapEasy without passing through the settings scene, so the choices must
    // be loaded from the data folder.
    const auto next = traceLines(snake("--headless --scene MapEasy --frames 2 --trace -" + data, dir).out).back();
    const auto shown = next["shown"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "joystickController"), shown.end());
    // Exactly one of the two controllers may be shown, so the absence of the other is checked as
    // well.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "buttonController"), shown.end());
    EXPECT_EQ(next["audioPaused"], true);
    EXPECT_EQ(next["music"]["playing"], true) << "playing, but held by the global pause";
}

}  // namespace

namespace {

// Counts occurrences, overlapping ones included, because the search resumes one character further
// on: "aa" is found twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CliTest, RefusesInputsThatAreNoScriptAndAnEmptySceneName) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "folder");
    // A named pipe with no writer: a plain open for reading would block, so the game must look at
    // the kind of file first.
    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    // The frame is 2^63 - 1, the largest signed 64-bit number; adding the 6 frames of the swipe to
    // it would overflow.
    dir.write("last-frame.txt", "9223372036854775807 swipe 1 1 2 2 6\n");
    // One frame more than the limit of 600, so the bound itself is tested.
    dir.write("long-swipe.txt", "10 swipe 1 1 2 2 601\n");
    auto in = [&](const std::string& name) {
        return "--headless --frames 5 --input '" + (dir.path / name).string() + "'";
    };
    struct Case {
        std::string args;
        int status;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {in("folder"), 2, "folder"},
        // A device or a pipe would be read without end, or wait for a writer for ever.
        {"--headless --frames 5 --input /dev/zero", 2, "not a regular file"},
        {in("fifo"), 2, "not a regular file"},
        // Frame numbers are checked before any sum is made of them.
        {in("last-frame.txt"), 2, "last-frame.txt:1: expected a frame number"},
        {in("long-swipe.txt"), 2, "long-swipe.txt:1: expected a whole number of frames from 1 to 600"},
        {"--headless --frames 5 --scene ''", 2, "--scene"},
        {"--headless --frames 5 --scenes ''", 2, "--scenes"},
        // 2^32 + 1 would wrap to a screen 1 pixel wide.
        {"--headless --frames 5 --screen 4294967297x1", 2, "--screen"},
        {"--headless --frames 5 --seed 1 --seed 2", 2, "--seed: given twice"},
        {"--headless --frames 5 --scene MapEasy --scene=MapHard", 2, "--scene: given twice"},
        {"--headless --frames 5 --trace '" + (dir.path / "no" / "such" / "t.jsonl").string() + "'", 1,
         "--trace: cannot write"},
    };
    for (const auto& c : cases) {
        // Reading a device without end must fail long before it fills the memory.
        const auto r = snake(c.args, dir, "ulimit -v 4194304; timeout 60");
        // A run that hangs is ended by timeout with status 124, which matches neither expected
        // status and so fails here.
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST(CliTest, SettingsThatCannotBeReadOrWrittenCostOneLineAndTheGamePlaysOn) {
    TempDir dir;
    // A folder where the settings file should be: nothing can be read or saved there.
    std::filesystem::create_directories(dir.path / "folder" / "settings.json");
    // A file where the data folder should be: nothing can be created below it.
    dir.write("plain", "");
    // Switches the controller there and back and the music twice: four changes to save, so a
    // warning per change would show up as more than one line.
    dir.write("choose.txt",
              "5 press settings\n80 press joystickController\n85 press buttonsController\n"
              "90 press music\n95 press music\n");
    // One folder can never be created, the other exists but has a folder in place of its settings
    // file.
    for (const auto& data : {dir.path / "plain" / "data", dir.path / "folder"}) {
        const auto r = snake("--headless --frames 100 --trace - --data-dir '" + data.string() + "' --input '" +
                                 (dir.path / "choose.txt").string() + "'",
                             dir);
        ASSERT_EQ(r.status, 0) << data << "\n" << r.err;
        const auto last = traceLines(r.out).back();
        EXPECT_EQ(last["scene"], "SettingsScene");
        EXPECT_EQ(last["settings"]["controllerX"], 0) << "the choices still apply in this run";
        // The first failed write is reported and the later ones stay silent.
        EXPECT_EQ(count(r.err, "settings could not be written"), 1) << r.err;
        const bool folder = data.filename() == "folder";
        // Only the existing folder has something at the settings path that fails to read. Below
        // the plain file there is nothing to find, which is the same as a first start and deserves
        // no message.
        EXPECT_EQ(count(r.err, "cannot be read"), folder ? 1 : 0) << r.err;
    }
    // Saving must not clear the path by removing or renaming what stands there.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "folder" / "settings.json")) << "left where it was";
}

TEST(CliTest, EachStoredValueThatCannotBeRightCostsOnlyItselfAndOneLine) {
    struct Case {
        std::string file;
        std::string highScore;
        bool muted;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        // A value the game never stores: dropped, the file itself is sound.
        {R"({"HighScoreEasy": -5, "isMuted": 1})", "HIGH SCORE: 10", true, "HighScoreEasy"},
        // A value that is no integer: the file is damaged, but the best beside it stands.
        {R"({"HighScoreEasy": 100, "isMuted": "yes"})", "HIGH SCORE: 100", false, "isMuted"},
        {R"({"isMuted": 1, "HighScoreEasy": 1e99})", "HIGH SCORE: 10", true, "HighScoreEasy"},
    };
    // Each case gets a folder of its own, so that nothing saved by one case is read by the next.
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directories(dir.path / "data");
        dir.write("data/settings.json", c.file);
        const std::string args =
            "--headless --scene MapEasy --frames 3 --trace - --data-dir '" + (dir.path / "data").string() + "'";
        const auto r = snake(args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // Every frame is checked, so the right value must be there from the first one and not
        // arrive later.
        for (const auto& f : traceLines(r.out)) EXPECT_EQ(f["labels"]["highScore"], c.highScore) << c.file;
        // Exactly one mention: the dropped value is reported by name, but not again on later reads
        // of the same key.
        EXPECT_EQ(count(r.err, c.mentions), 1) << c.file << "\n" << r.err;
        EXPECT_EQ(traceLines(r.out).back()["audioPaused"], c.muted) << c.file;
        // What was sound is still there at the next start, although nothing was set in between.
        const auto again = snake(args, dir);
        // A damaged file must not cost the values beside the damage: in the second case the best
        // of 100 has to survive the first run, whatever that run did with the file.
        EXPECT_EQ(traceLines(again.out).back()["labels"]["highScore"], c.highScore) << c.file;
    }
}

TEST(CliTest, FailedTraceOrScreenshotWritesExitNonZeroAndLeaveNoCutPicture) {
    TempDir dir;
    // On Linux, /dev/full opens normally and fails each write as if the disk were full, so the
    // error appears only after the trace has started.
    const auto full = snake("--headless --scene MapEasy --frames 200 --trace /dev/full", dir);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("--trace: write failed:"), std::string::npos) << full.err;

    // A file-size limit stands in for a disk that fills up while the picture is written.
    const auto png = dir.path / "shot.png";
    // Puts a picture at the target path, so that a failed write which harmed the old file would be
    // noticed.
    dir.write("shot.png", "an older picture");
    // Past the file-size limit the system sends XFSZ, which would kill the game. The empty trap
    // makes the shell and its children ignore that signal, so the write returns an error that the
    // game has to handle.
    const std::string limit = "trap '' XFSZ; ulimit -f 8;";
    const auto shot = snake("--screenshot '" + png.string() + "' --scene MapEasy --frames 5", dir, limit);
    EXPECT_EQ(shot.status, 1);
    EXPECT_NE(shot.err.find("--screenshot: write failed:"), std::string::npos) << shot.err;
    EXPECT_EQ(slurp(png), "an older picture");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 3) << "shot.png, out.txt, err.txt and nothing left over";

    // Comes after the files are counted, because this run adds t.jsonl to the folder.
    const auto cut =
        snake("--headless --scene MapEasy --frames 300 --trace '" + (dir.path / "t.jsonl").string() + "'", dir, limit);
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("--trace: write failed:"), std::string::npos) << cut.err;
}

TEST(CliTest, ManySwipesCostMemoryOnlyWhileTheyRun) {
    TempDir dir;
    // 200,000 swipes of the longest kind: held whole as events they would take gigabytes.
    std::string script;
    // One swipe starts on each frame and lasts 600, so in a run of 700 frames about 600 of them
    // overlap at the busiest time, while the other lines only wait in the script.
    for (int f = 0; f < 200000; ++f) script += std::to_string(f) + " swipe 100 300 620 900 600\n";
    dir.write("swipes.txt", script);
    const auto r = snake("--headless --frames 700 --trace - --input '" + (dir.path / "swipes.txt").string() + "'", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The bound is 400 MiB, written in KiB to match the measured value.
    EXPECT_LT(r.peakKiB, 400 * 1024) << "peak resident size in KiB";
    EXPECT_EQ(traceLines(r.out).size(), 700u);
}

TEST(CliTest, AReaderThatGoesAwayIsAFailedWriteNotASignal) {
    TempDir dir;
    const auto status = dir.path / "status", err = dir.path / "err";
    // The shell runs the binary directly because the trace has to go into a pipe. The braces keep
    // `echo $?` next to the game, since the pipeline itself reports the status of head. After 100
    // bytes head exits, and later writes find no reader.
    const std::string cmd = "{ '" SNAKE_BINARY "' --headless --scene MapEasy --frames 5000 --trace - 2>'" +
                            err.string() + "'; echo $? >'" + status.string() + "'; } | head -c 100 >/dev/null";
    // This is the status of head and shows only that the pipeline ran; the game's own status is in
    // the file.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(slurp(status), "1\n") << "141 would be death by SIGPIPE";
    const auto text = slurp(err);
    EXPECT_NE(text.find("--trace: write failed:"), std::string::npos) << text;
    // One newline means one message, although thousands of frames were still to be written.
    EXPECT_EQ(count(text, "\n"), 1) << text;
}

}  // namespace

namespace {

// Easy on a board of 3 x 3 cells, steered round a path through all nine cells (right, right,
// up, and again: the board wraps), which never bites itself and passes every fruit.
std::string scriptThatFillsASmallBoard(const std::filesystem::path& scenes, std::uint64_t seed) {
    // Neighbours in this list are one step right or up apart, counting the wrap: (2,1) to (0,1) is
    // a step right, and the last cell (0,2) leads up to (0,0). That closes the loop, so it can be
    // followed for any length of time.
    const std::vector<game::Vec2i> path = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {0, 2}};
    Harness h("MapEasy", seed, {scenes});
    // Frame 0 runs without input, so the recorded frame numbers start at 1.
    h.run(1);
    std::ostringstream script;
    // Ends as soon as the game is no longer playing. The limit of 1800 is the frame count of the
    // replay, so no key is recorded beyond its end.
    for (int f = 1; f < 1800 && h.trace()["map"]["flow"] == "playing"; ++f) {
        const auto at = std::find(path.begin(), path.end(), h.map().head()) - path.begin();
        // The remainder leads from the last cell back to the first: index 8 gives 9 % 9 = 0.
        const auto next = path[static_cast<std::size_t>(at + 1) % path.size()];
        // A changed column means a step right, also across the edge from 2 to 0; otherwise the
        // next cell is above.
        const engine::Key k = next.x != h.map().head().x ? engine::Key::Right : engine::Key::Up;
        // Keys are sent for turns only. From (1,0) to (2,0) the snake already moves right, so
        // nothing is pressed or recorded.
        const bool already =
            k == engine::Key::Right ? h.map().currentDirection().x == 1 : h.map().currentDirection().y == 1;
        engine::FrameInput in;
        if (!already) {
            in.press(k);
            script << f << " key " << engine::keyName(k) << "\n";
        }
        h.frame(in);
    }
    return script.str();
}

TEST(CliTest, AFullBoardIsAWinThatEndsTheGameAndKeepsTheScore) {
    TempDir dir;
    // Starts from the game's own scene and changes three fields, so everything else plays as
    // usual.
    json scene = json::parse(slurp(std::filesystem::path(SNAKE_SOURCE_SCENES) / "MapEasy.json"));
    for (auto& o : scene["objects"])
        if (o.value("name", "") == "GameController") {
            auto& f = o["behaviours"][0];
            // The board has one cell more per side than gridSize, so 2.0 makes 3 cells, and the
            // next field is set to the same 3.
            f["gridSize"] = 2.0;
            f["cikis"] = 3;
            f["excessLength"] = 0;
        }
    std::filesystem::create_directories(dir.path / "scenes");
    std::filesystem::create_directories(dir.path / "data");
    dir.write("scenes/MapEasy.json", scene.dump());
    // Starts the best at 0, so that any positive score counts as a new one; a small board might
    // not beat the usual 10.
    dir.write("data/settings.json", "{\"HighScoreEasy\": 0}");
    const std::uint64_t seed = 5;
    // The changed scene must already be on disk, because the harness loads it from this folder to
    // play the same board as the binary.
    dir.write("fill.txt", scriptThatFillsASmallBoard(dir.path / "scenes", seed));
    const auto r = snake("--headless --scene MapEasy --frames 1800 --trace - --seed " + std::to_string(seed) +
                             " --input '" + (dir.path / "fill.txt").string() + "' --scenes '" +
                             (dir.path / "scenes").string() + "' --data-dir '" + (dir.path / "data").string() + "'",
                         dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto last = traceLines(r.out).back();
    // The first two free cells never take a fruit, so a full board leaves at most two free.
    EXPECT_GE(last["map"]["snake"].size(), 7u);
    // The game has to end by winning: a snake that bit itself would also stop the game, but would
    // not be alive.
    EXPECT_EQ(last["map"]["alive"], true);
    EXPECT_EQ(last["map"]["flow"], "over") << "the snake must not circle a full board for ever";
    EXPECT_EQ(last["timeScale"], 0.0);
    EXPECT_EQ(last["map"]["cardTitle"], "BOARD CLEARED");
    EXPECT_TRUE(testing_support::has(last["shown"], "gameOverScene"));
    const int score = last["map"]["score"];
    EXPECT_GT(score, 0);
    // The win must save the score as a lost game does, without a further scene change or restart.
    EXPECT_EQ(json::parse(slurp(dir.path / "data" / "settings.json"))["HighScoreEasy"], score);
}

}  // namespace
