// Builds objects from their scene description (also for copies made at run time).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fields.h"
#include "object.h"
#include "scene.h"

namespace engine {

class Engine;

// How deep a scene may nest: objects in `children` of objects, and JSON brackets of any kind.
// Real scenes stay far below both; the limits keep every walk over a hostile file shallow.
inline constexpr int kMaxObjectDepth = 32;
inline constexpr int kMaxJsonDepth = 128;
// How many objects a scene may hold, templates, copies and kept objects included: a real
// scene holds a few hundred and a snake on the largest board some forty thousand.
inline constexpr std::size_t kMaxSceneObjects = 100000;
// The object and the objects below it.
std::size_t objectsIn(const GameObject& o);
// A scene file is read whole; anything larger than this is not a scene.
inline constexpr std::uintmax_t kMaxSceneFileBytes = 16u << 20;

// The text of a scene file; refuses what is not a readable regular file of a sensible size.
std::string readSceneFile(const std::filesystem::path& file);
// Parses a scene file's text as JSON, refusing numbers out of range and too deep nesting.
nlohmann::json parseSceneText(const std::string& text, const std::string& file);
// Parses one object and its children; behaviours are created but their fields not yet set.
std::unique_ptr<GameObject> buildObject(const nlohmann::json& desc, const std::string& where, Scene& scene,
                                        Engine& engine, int depth = 1);
// Sets the fields of every behaviour of `o` and its children from their descriptions; the
// template fields met are added to `links` when given.
void bindFields(GameObject& o, Scene& scene, const std::string& where, std::vector<CopyLink>* links = nullptr);
// Reads a whole scene file.
std::unique_ptr<Scene> parseScene(const nlohmann::json& doc, const std::string& name, const std::string& file,
                                  Engine& engine);
Color parseColor(const nlohmann::json& v, const std::string& where);

}  // namespace engine
