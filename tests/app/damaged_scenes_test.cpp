// Damaged scene files, each given to the game as a player would (--scenes DIR --scene Broken):
// every one must end the program with exit status 1 and a message naming the file and the
// field or object at fault, never a crash, a hang or a quiet game on a broken board.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "support/cli.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::Result;
using testing_support::slurp;
using testing_support::snake;
using testing_support::TempDir;

// Parses the file anew on each call, so a test can damage its copy without touching the next one.
json builtIn(const std::string& name) {
    return json::parse(slurp(std::filesystem::path(SNAKE_SOURCE_SCENES) / (name + ".json")));
}

// Returns a reference into the list, so edits reach the scene, but it must not be kept while the
// list grows or shrinks. Children are not searched; nested objects take one call per level.
json& objectNamed(json& list, const std::string& name) {
    for (auto& o : list)
        if (o["name"] == name) return o;
    // A name that has gone from the scene stops the test here, instead of letting a scene run that
    // was never damaged.
    throw std::logic_error("no object " + name);
}

// The fields of the first behaviour of one of `classes` among the scene's objects.
json& behaviour(json& scene, const std::vector<std::string>& classes) {
    // Searches the top level only, in file order, and returns a reference, so that assignments
    // change the scene itself.
    for (auto& o : scene["objects"])
        if (o.contains("behaviours"))
            for (auto& b : o["behaviours"])
                for (const auto& c : classes)
                    if (b["class"] == c) return b;
    throw std::logic_error("no such behaviour in the scene");
}

// Covers the scenes whose controller is one of these two classes; cases on MapHard or the main
// menu name their class themselves.
json& controller(json& scene) { return behaviour(scene, {"MapEasy", "MapUltra"}); }

// `levels` objects, each the only child of the one before, as a scene's first object.
std::string nestedObjects(int levels) {
    // Two levels give n0 with the single child n1, whose list of children is empty. Names count
    // from 0, so n32 is the thirty-third level.
    std::string text = "{\"objects\": [";
    for (int i = 0; i < levels; ++i) text += "{\"name\": \"n" + std::to_string(i) + "\", \"children\": [";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text + "]}";
}

// Replaces the first occurrence only. Missing text throws, because an unchanged scene would test
// nothing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + from);
    return text.replace(at, from.size(), to);
}

// Runs the game on scene Broken from `dir` for 60 frames. A broken scene must not take the
// machine's memory either, so the run gets a cap far above what a real scene needs.
// The log goes to standard error too, so that what is refused while the scene plays shows.
Result play(const TempDir& dir) {
    // The limit is 4194304 KiB, which is 4 GiB of address space. A run that hangs is ended after
    // 60 seconds with status 124, which no case expects.
    return snake("--headless --verbose --frames 60 --scenes '" + dir.path.string() + "' --scene Broken", dir,
                 "ulimit -v 4194304; timeout 60");
}

// One row of the table: how to put the damaged scene in place, what the message has to contain and
// how the run should end.
struct Case {
    const char* what;
    std::function<void(const TempDir&)> write;  // puts something named Broken.json in the folder
    std::vector<std::string> mentions;
    int status = 1;  // 0: the scene plays, refusing only what goes beyond a limit, once
};

// Damages a built-in scene through its parsed form, so the file stays valid JSON and only the
// chosen field is wrong.
Case edit(const char* what, const char* base, std::function<void(json&)> breakIt, std::vector<std::string> mentions,
          int status = 1) {
    return {what,
            [base = std::string(base), breakIt](const TempDir& d) {
                // Runs when the case is written to disk, not when the table is built, so each case
                // starts from an undamaged scene.
                json scene = builtIn(base);
                breakIt(scene);
                d.write("Broken.json", scene.dump(1));
            },
            std::move(mentions), status};
}

// For files that a parsed scene could not express, such as cut text, a repeated key or a number
// too large for a double. The text is made only when the case runs, so the huge ones are not all
// held at once.
Case text(const char* what, std::function<std::string()> make, std::vector<std::string> mentions) {
    return {what, [make](const TempDir& d) { d.write("Broken.json", make()); }, std::move(mentions)};
}

// `count` objects of the form {"name": "oN"} as a scene's objects.
std::string manyObjects(int count, const std::string& each = "") {
    // With `each` given, that text is repeated as it stands; \"{}\" for example makes objects
    // without even a name. Otherwise a count of 2 gives o0 and o1.
    std::string text = "{\"objects\": [";
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        if (each.empty()) {
            text += "{\"name\":\"o";
            text += std::to_string(i);
            text += "\"}";
        } else {
            text += each;
        }
    }
    return text + "]}";
}

// `count` plain children, for a template that weighs much.
json children(int count) {
    // A count of 2 gives c0 and c1; the names differ so that a duplicate name cannot be the reason
    // for a refusal.
    json list = json::array();
    for (int i = 0; i < count; ++i) {
        json child = json::object();
        child["name"] = std::string("c").append(std::to_string(i));
        list.push_back(std::move(child));
    }
    return list;
}

TEST(DamagedScenesTest, EveryKindEndsWithStatusOneNamingTheFileAndTheField) {
    // Some cases below hold this text by reference, so it has to live until the loop has run them.
    const std::string easy = slurp(std::filesystem::path(SNAKE_SOURCE_SCENES) / "MapEasy.json");
    const std::vector<Case> cases = {
        // The file itself.
        text("empty file", [] { return ""; }, {"bad JSON"}),
        text("truncated", [&] { return easy.substr(0, easy.size() / 2); }, {"bad JSON"}),
        text("not an object", [] { return "[1, 2]"; }, {"expected an object"}),
        text("number too large for a double", [&] { return replaced(easy, "16.0", "1e400"); }, {"number overflow"}),
        {"a folder", [](const TempDir& d) { std::filesystem::create_directory(d.path / "Broken.json"); }, {"folder"}},
        {"a pipe",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo((d.path / "Broken.json").c_str(), 0600), 0); },
         {"not a regular file"}},
        // Nesting.
        text("objects nested past the limit", [] { return nestedObjects(40); }, {"'n32'", "nest deeper"}),
        text("objects nested ten thousand deep", [] { return nestedObjects(10000); }, {"nested deeper", "object 'n"}),
        text("arrays nested five thousand deep",
             [] { return "{\"background\": " + std::string(5000, '[') + std::string(5000, ']') + "}"; },
             {"nested deeper"}),
        // Fields of the wrong kind, missing or unknown.
        edit("wrong type", "MapEasy", [](json& s) { controller(s)["gridSize"] = "ten"; }, {"gridSize", "number"}),
        edit("missing field", "MapEasy", [](json& s) { controller(s).erase("fruitScore"); }, {"fruitScore", "missing"}),
        edit("unknown class", "MapEasy", [](json& s) { controller(s)["class"] = "MapMedium"; }, {"MapMedium"}),
        edit("unknown object field", "MapEasy", [](json& s) { objectNamed(s["objects"], "board")["colour"] = 1; },
             {"colour", "unknown field"}),
        edit("children not a list", "MapEasy", [](json& s) { objectNamed(s["objects"], "board")["children"] = 3; },
             {"children", "list"}),
        edit("object without a name", "MapEasy",
             [](json& s) {
                 // Has a valid field but no name, so only the missing name can be at fault.
                 s["objects"].push_back({{"shown", true}});
             },
             {"name", "missing"}),
        edit("duplicate names", "MapEasy",
             [](json& s) {
                 // The scene already has an object called Canvas, so this adds a second one.
                 s["objects"].push_back({{"name", "Canvas"}});
             },
             {"Canvas", "twice"}),
        edit("button argument that is a list", "MapEasy",
             [](json& s) {
                 // The button sits among the children of Canvas, hence the two lookups. Its
                 // argument becomes a list that holds a list.
                 objectNamed(objectNamed(s["objects"], "Canvas")["children"], "pauseButton")["button"]["argument"] =
                     json::array({json::array({1})});
             },
             {"argument"}),
        // Numbers out of range.
        edit("board values beyond a float", "MapHard",
             [](json& s) { behaviour(s, {"MapHard"})["gridSize"] = behaviour(s, {"MapHard"})["gridSpacing"] = 1e39; },
             {"gridSize", "float range"}),
        edit("position beyond a float", "MapEasy",
             [](json& s) {
                 // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The
                 // JSON parser accepts it, so the loader has to check the range.
                 objectNamed(s["objects"], "board")["position"] = {0, 1e39};
             },
             {"position", "float range"}),
        edit("cell beyond 32 bits", "MapEasy",
             [](json& s) {
                 // A valid 64-bit integer, but far above 2147483647, the largest signed 32-bit
                 // one.
                 controller(s)["rainbowIndex"] = {1000000000000LL, 0};
             },
             {"rainbowIndex", "32-bit"}),
        edit("cell that wraps from 64 bits", "MapEasy",
             [](json& s) {
                 // This is 2^64 - 1, whose low 32 bits are all set. Cut to 32 bits it would turn
                 // into -1 and look like an ordinary small number, so the check must come before
                 // the conversion.
                 controller(s)["rainbowIndex"] = {18446744073709551615ULL, 0};
             },
             {"rainbowIndex", "32-bit"}),
        edit("largest fruit score", "MapEasy", [](json& s) { controller(s)["fruitScore"] = 2147483647; },
             {"fruitScore"}),
        edit("no growth per fruit", "MapEasy", [](json& s) { controller(s)["fruitScore"] = 0; }, {"fruitScore"}),
        edit("negative initial growth", "MapEasy", [](json& s) { controller(s)["excessLength"] = -1; },
             {"excessLength"}),
        edit("huge initial growth", "MapHard", [](json& s) { behaviour(s, {"MapHard"})["excessLength"] = 2147483647; },
             {"excessLength"}),
        edit("menu snake growth", "NewMainMenu",
             [](json& s) { behaviour(s, {"MainSnake"})["excessLength"] = 99999999; }, {"excessLength"}),
        // Boards.
        edit("board of 202 x 202", "MapEasy", [](json& s) { controller(s)["gridSize"] = 201.0; }, {"gridSize", "201"}),
        edit("negative board", "MapEasy", [](json& s) { controller(s)["gridSize"] = -2.0; }, {"gridSize"}),
        edit("zero spacing", "MapEasy", [](json& s) { controller(s)["gridSpacing"] = 0.0; }, {"gridSpacing"}),
        edit("walled board of 17 x 17", "PlayinScene", [](json& s) { controller(s)["gridSize"] = 16.0; },
             {"gridSize", "19 x 19"}),
        // Templates that copy themselves.
        edit("fruit template is the controller's object", "MapEasy",
             [](json& s) { controller(s)["fruitPrefab"] = "GameController"; }, {"fruitPrefab", "must not contain"}),
        edit("segment template holds the controller", "MapEasy",
             [](json& s) {
                 // Set before the move below, so that the copy of the controller inside the holder
                 // carries the setting as well.
                 controller(s)["snakeSegmentPrefab"] = "holder";
                 auto& objects = s["objects"];
                 // Moves the controller's object into a new object called holder. The loop works
                 // with indexes because push_back may move the elements of the list.
                 for (std::size_t i = 0; i < objects.size(); ++i)
                     if (objects[i]["name"] == "GameController") {
                         objects.push_back({{"name", "holder"}, {"children", json::array({objects[i]})}});
                         // Without removing the original there would be two objects called
                         // GameController, and the scene would be refused for that instead.
                         objects.erase(i);
                         // Must stop here, since erasing has shifted the elements that follow.
                         break;
                     }
             },
             {"snakeSegmentPrefab", "must not contain"}),
        edit("two templates that copy each other", "MapEasy",
             [](json& s) {
                 // An object with its own copy of the controller's behaviour. It goes inside the
                 // template fruit and makes copies of fruit1, which in turn holds one that makes
                 // copies of fruit: fruit, fruit1, fruit and so on without end.
                 json echo = {{"name", "echo"}, {"behaviours", json::array({controller(s)})}};
                 echo["behaviours"][0]["fruitPrefab"] = "fruit1";
                 // Points away from the pair, so that the loop runs through fruitPrefab, the field
                 // the message must name.
                 echo["behaviours"][0]["fruit1Prefab"] = "fruit2";
                 // Copied after the edits above, so that only the name and fruitPrefab need
                 // changing. The new name avoids a refusal for duplicates.
                 json echo1 = echo;
                 echo1["name"] = "echo1";
                 echo1["behaviours"][0]["fruitPrefab"] = "fruit";
                 objectNamed(s["templates"], "fruit")["children"] = json::array({echo});
                 objectNamed(s["templates"], "fruit1")["children"] = json::array({echo1});
             },
             {"fruitPrefab", "copying 'fruit1' leads back"}),
        // Templates whose copies go into themselves.
        edit("menu snake's segment template is its holder", "NewMainMenu",
             [](json& s) { behaviour(s, {"MainSnake"})["snakeSegmentPrefab"] = "SnakeSegmentHolder"; },
             {"snakeSegmentPrefab", "copies are put into"}),
        edit("segment template holds the holder", "MapEasy",
             [](json& s) {
                 // The template outer has the child inner, and inner is also made the holder. Each
                 // copy of outer would go inside outer itself, so the next copy would be larger
                 // than the last.
                 s["templates"].push_back({{"name", "outer"}, {"children", json::array({{{"name", "inner"}}})}});
                 controller(s)["snakeSegmentPrefab"] = "outer";
                 controller(s)["SnakeSegmentHolder"] = "inner";
             },
             {"snakeSegmentPrefab", "copies are put into"}),
        edit("segment template lies under the holder", "NewMainMenu",
             [](json& s) {
                 // Moves the template segment under the object that receives its copies. This
                 // reference stays valid because the holder is in another list, objects.
                 json& list = s["templates"];
                 for (std::size_t i = 0; i < list.size(); ++i)
                     if (list[i]["name"] == "segment") {
                         objectNamed(s["objects"], "SnakeSegmentHolder")["children"] = json::array({list[i]});
                         // Taken out of the templates after being copied, so that the name segment
                         // exists only once in the scene.
                         list.erase(i);
                         break;
                     }
             },
             {"snakeSegmentPrefab", "copies are put into"}),
        // How much a scene may make.
        text("more objects than a scene may hold", [] { return manyObjects(100001); },
             {"100001 objects", "more than the 100000"}),
        text("800 thousand objects in 15 MB", [] { return manyObjects(800000); }, {"800000 objects"}),
        text("400 thousand empty objects", [] { return manyObjects(400000, "{}"); }, {"400000 objects"}),
        edit(
            "a heavy template copied at every step", "NewMainMenu",
            [](json& s) {
                // One copy makes 30001 objects, the template and its children. Three copies come
                // to 90003 and a fourth to 120004, past the limit of 100000, so the refusal comes
                // while the scene plays and not while it loads.
                objectNamed(s["templates"], "segment")["children"] = children(30000);
                // Lets the snake grow by many segments, so copies are still asked for after the
                // limit is reached; the test needs that to see that only one line is printed.
                behaviour(s, {"MainSnake"})["excessLength"] = 100;
            },
            {"copying 'segment' would make more than 100000 objects"}, 0),
        // Shapes and text far larger than any canvas.
        edit("a circle 20000 pixels across", "NewMainMenu",
             [](json& s) {
                 // The shape is 20000 across where 8192 is the limit. It is a new object, so
                 // nothing else in the menu is affected.
                 s["objects"].push_back(
                     {{"name", "moon"}, {"ui", true}, {"visual", {{"shape", "circle"}, {"size", {20000, 20000}}}}});
             },
             {"'moon'.visual", "more than the 8192"}),
        edit("text 5000 pixels tall", "NewMainMenu",
             [](json& s) {
                 // Two letters are enough, because the limit of 1024 applies to the text size and
                 // not to the length of the text.
                 s["objects"].push_back(
                     {{"name", "shout"}, {"ui", true}, {"visual", {{"text", "HI"}, {"textSize", 5000}}}});
             },
             {"'shout'.visual.textSize", "1024"}),
        edit("a rounded rectangle of a million world units", "MapEasy",
             [](json& s) {
                 // The size is in world units here, so the limit in pixels can be applied only
                 // after conversion. The first child of board is the boardBackground that the
                 // message must name.
                 objectNamed(s["objects"], "board")["children"][0]["visual"]["size"] = {1e6, 1e6};
                 // The radius is a tenth of the side, so it fits the shape and only the overall
                 // size is out of bounds.
                 objectNamed(s["objects"], "board")["children"][0]["visual"]["radius"] = 1e5;
             },
             {"'boardBackground'.visual", "pixels across"}),
        edit("a world object scaled past the limit", "MapEasy",
             [](json& s) { objectNamed(s["objects"], "board")["scale"] = 1e30; }, {"'boardBackground'.visual"}),
        edit("a clip that does not exist", "MapEasy",
             [](json& s) { objectNamed(s["objects"], "CollectSound")["behaviours"][1]["collectSound"] = "frut"; },
             {"collectSound", "no clip named 'frut'"}),
        // A key given twice: the last would win quietly, and the board could play empty.
        text("a field given twice",
             [&] {
                 // Edited as text because a parsed object keeps only one value per key, so the
                 // repetition would be lost before it was written.
                 return replaced(easy, "\"name\": \"GameController\",",
                                 "\"name\": \"GameController\", \"shown\": false, \"shown\": true,");
             },
             {"\"shown\" is given twice", "GameController"}),
    };
    // A new folder for each case, so that a Broken.json left by the one before cannot be loaded by
    // mistake.
    for (const auto& c : cases) {
        TempDir dir;
        c.write(dir);
        const Result r = play(dir);
        // A crash or a timeout gives another status than 0 or 1, so it fails here even if a
        // fitting message was printed first.
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("Broken.json"), std::string::npos) << c.what << ": " << r.err;
        // Every listed word must appear, which ties the message to the field or object at fault
        // and not just to the file.
        for (const auto& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << c.what << ": " << r.err;
        // Read from the run's own usage: no broken scene may take the machine's memory.
        EXPECT_LT(r.peakKiB, 500 * 1024) << c.what << ": peak resident size in KiB";
        if (c.status == 0) {
            // Counts how often the first mention appears. For a scene that plays on, that entry
            // should be the whole sentence, since a single word could also occur in other lines.
            std::size_t lines = 0;
            for (auto at = r.err.find(c.mentions[0]); at != std::string::npos; at = r.err.find(c.mentions[0], at + 1))
                ++lines;
            EXPECT_EQ(lines, 1u) << c.what << ": said once, then refused quietly";
        }
    }
}

TEST(DamagedScenesTest, BoardsAtTheEndsOfTheRangeLoadAndPlay) {
    // The smallest and the largest board that load: 0.0 makes a single cell and 200.0 makes 201
    // per side. The table above shows 201.0 being refused.
    for (const auto& [size, cells] : {std::pair{0.0, 1}, std::pair{200.0, 201}}) {
        TempDir dir;
        json scene = builtIn("MapEasy");
        controller(scene)["gridSize"] = size;
        // Changed together with gridSize, so that both fields describe the same board.
        controller(scene)["cikis"] = cells;
        dir.write("Broken.json", scene.dump());
        const Result r =
            snake("--headless --frames 60 --trace - --scenes '" + dir.path.string() + "' --scene Broken", dir);
        // Gives up on failure, because the trace of a scene that did not load has no last frame to
        // read.
        ASSERT_EQ(r.status, 0) << size << "\n" << r.err;
        const auto last = testing_support::traceLines(r.out).back();
        EXPECT_EQ(last["map"]["gridBounds"], json({cells, cells}));
        // Each cell is either open or under the snake, so the two counts must add up to the whole
        // board: 1 for the smallest, 201 * 201 = 40401 for the largest.
        EXPECT_EQ(last["map"]["open"].get<int>() + last["map"]["snake"].size(), cells * cells);
    }
}

}  // namespace
