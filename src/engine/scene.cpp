/*
 * Finds things by name: objects and materials within a scene, and scene files within a list of
 * folders. Object searches go depth first through the hierarchy, while the file search asks one
 * process-wide source function if it is set and the disk otherwise.
 */
#include "scene.h"

#include <cctype>
#include <functional>

namespace engine {

namespace {
// A parent is tried before its children, and a destroyed object hides its whole subtree from the
// search.
GameObject* findIn(const std::vector<std::unique_ptr<GameObject>>& list, const std::string& name) {
    for (const auto& o : list) {
        if (o->destroyed) continue;
        if (o->name == name) return o.get();
        if (auto* found = findIn(o->children(), name)) return found;
    }
    return nullptr;
}
}  // namespace

GameObject* Scene::findObject(const std::string& objectName) const {
    if (auto* o = findIn(roots, objectName)) return o;
    return findIn(templates, objectName);
}

Material* Scene::findMaterial(const std::string& materialName) const {
    auto it = materials.find(materialName);
    return it == materials.end() ? nullptr : it->second.get();
}

// "level_2" passes and "2level" does not. The casts matter because the character tests are
// undefined for negative char values.
bool isPlainSceneName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

namespace {
SceneFileSource gSceneFileSource = nullptr;
}  // namespace

void setSceneFileSource(SceneFileSource source) { gSceneFileSource = source; }
SceneFileSource sceneFileSource() { return gSceneFileSource; }

std::filesystem::path findSceneFile(const std::vector<std::filesystem::path>& dirs, const std::string& name) {
    for (const auto& dir : dirs) {
        auto file = dir / (name + ".json");
        if (gSceneFileSource) {
            if (gSceneFileSource(file)) return file;
            continue;
        }
        // With an error code, a folder that cannot be examined is passed over instead of throwing.
        std::error_code ec;
        // Anything of that name counts, so that a folder or a pipe in its place is reported
        // by name rather than skipped.
        if (std::filesystem::exists(file, ec)) return file;
    }
    return {};
}

}  // namespace engine
