/*
 * Loads scenes through a Harness and checks which file is used and how a bad one is refused. The
 * refusal cases take a shipped scene, damage one thing in it, write it to a temporary folder and
 * look for the file and field in the SceneError text. Folder order is checked by the controller
 * class that turns up in the trace. The last test serves scene text from a map in memory through a
 * global source, which has to be unset afterwards or later loads would read from it as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "engine/fields.h"
#include "engine/scene.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::Harness;
using testing_support::TempDir;

// Parses the file afresh on each call, so a case can edit its copy without touching the next
// one's.
json builtIn(const std::string& name) {
    std::ifstream in(std::filesystem::path(SNAKE_SOURCE_SCENES) / (name + ".json"));
    return json::parse(in);
}

// Returns a reference into the given scene, so edits through it change that scene. Only top-level
// objects are searched.
json& controllerFields(json& scene) {
    for (auto& o : scene["objects"])
        if (o.contains("behaviours"))
            for (auto& b : o["behaviours"])
                if (b["class"] == "MapEasy" || b["class"] == "MapUltra") return b;
    // Throwing makes a case without a controller fail loudly instead of testing an undamaged
    // scene.
    throw std::logic_error("no controller in the scene");
}

// Gives the SceneError's text, or an empty string if the scene loaded. The name serves as both
// file name and scene name, and the temporary folder is the only one searched. Other exceptions
// pass through to the test.
std::string loadError(const std::string& fileText, const std::string& name = "Broken") {
    TempDir dir;
    dir.write(name + ".json", fileText);
    try {
        Harness h(name, 1, {dir.path});
    } catch (const engine::SceneError& e) {
        return e.what();
    }
    return "";
}

TEST(SceneLoaderTest, RefusesBrokenScenesNamingTheFileAndTheField) {
    struct Case {
        const char* what;
        std::string base;
        std::function<void(json&)> breakIt;
        // Every one of these must appear somewhere in the error text.
        std::vector<std::string> mentions;
    };
    // Each case breaks a single thing in a scene that is otherwise as shipped, so the error can be
    // put down to that change.
    const std::vector<Case> cases = {
        {"missing field", "MapEasy", [](json& s) { controllerFields(s).erase("gridSize"); }, {"gridSize", "missing"}},
        {"mistyped field",
         "MapEasy",
         [](json& s) { controllerFields(s)["fruitScore"] = "one"; },
         {"fruitScore", "integer"}},
        {"unknown field", "MapEasy", [](json& s) { controllerFields(s)["gridSzie"] = 3; }, {"gridSzie", "unknown"}},
        {"unknown behaviour", "MapEasy", [](json& s) { controllerFields(s)["class"] = "MapMedium"; }, {"MapMedium"}},
        {"missing object",
         "MapEasy",
         [](json& s) { controllerFields(s)["blackPanel"] = "nowhere"; },
         {"blackPanel", "nowhere"}},
        {"missing template",
         "MapEasy",
         [](json& s) { controllerFields(s)["fruitPrefab"] = "apple"; },
         {"fruitPrefab", "apple"}},
        {"missing material",
         "MapEasy",
         [](json& s) { controllerFields(s)["snakeMaterial"] = "gold"; },
         {"snakeMaterial", "gold"}},
        {"wrap distance off the board", "MapEasy", [](json& s) { controllerFields(s)["cikis"] = 11; }, {"cikis"}},
        {"landscape place without a position",
         "SettingsScene",
         [](json& s) {
             for (auto& o : s["objects"])
                 if (o["name"] == "Canvas") o["children"][0]["landscape"] = {{"scale", 0.9}};
         },
         {"landscape", "position"}},
        {"landscape scale of zero",
         "SettingsScene",
         [](json& s) {
             // The position is given here so that the zero scale is the only thing to complain
             // about.
             for (auto& o : s["objects"])
                 if (o["name"] == "Canvas") o["children"][0]["landscape"] = {{"position", {1, 2}}, {"scale", 0}};
         },
         {"landscape.scale"}},
        {"walled board too small",
         "PlayinScene",
         [](json& s) { controllerFields(s)["gridSize"] = 16.0; },
         {"gridSize", "19 x 19"}},
        {"duplicate name",
         "MapEasy",
         [](json& s) {
             // The scene already has a Canvas, as the landscape cases rely on in SettingsScene;
             // this adds a second object of that name.
             s["objects"].push_back({{"name", "Canvas"}});
         },
         {"Canvas", "twice"}},
    };
    for (const auto& c : cases) {
        json scene = builtIn(c.base);
        c.breakIt(scene);
        const std::string error = loadError(scene.dump());
        // Stops the test here, as searching an empty text would only add misleading failures.
        ASSERT_FALSE(error.empty()) << c.what << ": loaded without complaint";
        EXPECT_NE(error.find("Broken.json"), std::string::npos) << c.what << ": " << error;
        for (const auto& m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << c.what << ": " << error;
    }
}

TEST(SceneLoaderTest, RefusesBadJsonAndNamesThatAreNotPlainIdentifiers) {
    EXPECT_NE(loadError("{\"objects\": [").find("bad JSON"), std::string::npos);
    // Path parts, an empty name, a space, a leading digit and an extension: each breaks the
    // identifier rule in its own way.
    for (const char* name : {"../MapEasy", "scenes/MapEasy", "", "Map Easy", "1Map", "MapEasy.json"}) {
        try {
            Harness h(name);
            ADD_FAILURE() << "loaded '" << name << "'";
        } catch (const engine::SceneError& e) {
            // "refused" sets this apart from the "no scene named" error of a name that was looked
            // up and not found.
            EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
        }
    }
}

TEST(SceneLoaderTest, EditionFolderIsSearchedFirst) {
    Harness plain("PlayinScene", 1, {SNAKE_SOURCE_SCENES});
    EXPECT_EQ(plain.trace()["map"]["class"], "MapUltra");
    // Both folders hold a PlayinScene.json, so the order of the list decides: GameManager is the
    // class in the adfree one.
    Harness adFree("PlayinScene", 1, {std::filesystem::path(SNAKE_SOURCE_SCENES) / "adfree", SNAKE_SOURCE_SCENES});
    EXPECT_EQ(adFree.trace()["map"]["class"], "GameManager");
}

// The files a source serves, by path: none of them is on disk.
std::map<std::string, std::string>& servedFiles() {
    // A static inside a function, because the source is installed as a plain function pointer and
    // cannot carry the map with it.
    static std::map<std::string, std::string> files;
    return files;
}

std::optional<std::string> served(const std::filesystem::path& file) {
    // generic_string() uses forward slashes on every platform, so the keys can be written one way.
    auto it = servedFiles().find(file.generic_string());
    if (it == servedFiles().end()) return std::nullopt;
    return it->second;
}

// The raw text, not parsed, as a source has to hand it over.
std::string sourceText(const std::string& relative) {
    std::ifstream in(std::filesystem::path(SNAKE_SOURCE_SCENES) / relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SceneLoaderTest, WithASourceSetScenesComeFromItInFolderOrderAndNotFromDisk) {
    servedFiles() = {{"served/PlayinScene.json", sourceText("PlayinScene.json")},
                     {"served/adfree/PlayinScene.json", sourceText("adfree/PlayinScene.json")}};
    engine::setSceneFileSource(&served);
    // Its destructor removes the source however the test ends, by a failed check or by an
    // exception, so later tests read from disk again.
    struct Unset {
        ~Unset() { engine::setSceneFileSource(nullptr); }
    } unset;
    Harness plain("PlayinScene", 1, {"served"});
    EXPECT_EQ(plain.trace()["map"]["class"], "MapUltra");
    Harness adFree("PlayinScene", 1, {"served/adfree", "served"});
    EXPECT_EQ(adFree.trace()["map"]["class"], "GameManager");
    // A scene the source lacks is missing, even where the folder on disk has it.
    try {
        // builtIn() reads MapEasy from this same folder, so the failure shows that the disk is not
        // used as a fallback.
        Harness h("MapEasy", 1, {SNAKE_SOURCE_SCENES});
        ADD_FAILURE() << "loaded a scene the source does not serve";
    } catch (const engine::SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("no scene named 'MapEasy'"), std::string::npos) << e.what();
    }
    // A served file is read like one on disk: bad text is refused by its path.
    servedFiles()["served/Broken.json"] = "{\"objects\": [";
    try {
        Harness h("Broken", 1, {"served"});
        ADD_FAILURE() << "loaded broken text";
    } catch (const engine::SceneError& e) {
        // The path is the listed folder joined with the scene's file name, the same string the map
        // is keyed by.
        EXPECT_NE(std::string(e.what()).find("served/Broken.json"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("bad JSON"), std::string::npos) << e.what();
    }
}

}  // namespace
