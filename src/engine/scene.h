// A scene: objects, templates and materials loaded by name from a JSON file.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "object.h"

namespace engine {

// Maps world units to canvas pixels: the world origin sits at `centre`, y points up.
struct Camera {
    Vec2f centre{360, 640};
    float pixelsPerUnit = 50;
    Vec2f shake;  // a passing offset of the view (a jolt at a death), apart from the layout's centre
    Vec2f toCanvas(Vec3f world) const {
        return {centre.x + shake.x + world.x * pixelsPerUnit, centre.y + shake.y - world.y * pixelsPerUnit};
    }
};

class Scene {
public:
    std::string name;
    std::string title;  // what a screen reader calls the screen
    std::filesystem::path file;
    Camera camera;
    Camera designCamera;  // as the scene file gives it, before the layout moved it
    bool designKept = false;
    Color background{0.08f, 0.09f, 0.12f, 1};
    std::vector<std::unique_ptr<GameObject>> roots;
    std::vector<std::unique_ptr<GameObject>> templates;
    std::map<std::string, std::unique_ptr<Material>> materials;

    GameObject* findObject(const std::string& name) const;  // live objects first, then templates
    Material* findMaterial(const std::string& name) const;
};

// A plain identifier: letters, digits and underscores, not starting with a digit.
bool isPlainSceneName(const std::string& name);

// Finds NAME.json in the first folder of `dirs` that has anything of that name.
std::filesystem::path findSceneFile(const std::vector<std::filesystem::path>& dirs, const std::string& name);

// Where scene files come from when there is no file system to read them from (the browser's
// build fetches them): the text of the file at a path, or nothing where there is none. Set
// once at start-up, before any scene is read; unset, files are read from disk.
using SceneFileSource = std::optional<std::string> (*)(const std::filesystem::path& file);
void setSceneFileSource(SceneFileSource source);
SceneFileSource sceneFileSource();

}  // namespace engine
