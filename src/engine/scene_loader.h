// Builds objects from their scene description (also for copies made at run time).
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "object.h"
#include "scene.h"

namespace engine {

class Engine;

// Parses one object and its children; behaviours are created but their fields not yet set.
std::unique_ptr<GameObject> buildObject(const nlohmann::json& desc, const std::string& where, Scene& scene,
                                        Engine& engine);
// Sets the fields of every behaviour of `o` and its children from their descriptions.
void bindFields(GameObject& o, Scene& scene, const std::string& where);
// Reads a whole scene file.
std::unique_ptr<Scene> parseScene(const nlohmann::json& doc, const std::string& name, const std::string& file,
                                  Engine& engine);
Color parseColor(const nlohmann::json& v, const std::string& where);

}  // namespace engine
