// Reads a behaviour's fields from its scene description, refusing a missing, mistyped or
// unknown field with a message that names the file, the object and the field.
#pragma once

#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "types.h"

namespace engine {

class GameObject;
class Scene;
struct Material;

// A scene that cannot be loaded: the message names the file and what is wrong in it.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Fields {
public:
    Fields(const nlohmann::json& values, Scene& scene, std::string where);

    void field(const char* name, float& value);
    void field(const char* name, int& value);
    void field(const char* name, bool& value);
    void field(const char* name, std::string& value);
    void field(const char* name, Vec2i& value);
    // An object of the scene or a template, by name.
    void field(const char* name, GameObject*& value);
    void field(const char* name, Material*& value);

    // The same, but an absent field keeps the value the class gives it.
    template <class T>
    void optional(const char* name, T& value) {
        if (values_.contains(name))
            field(name, value);
        else
            seen_.insert(name);
    }

    // Refuses any field in the description that the class did not declare.
    void finish() const;
    [[noreturn]] void fail(const std::string& name, const std::string& what) const;

private:
    const nlohmann::json& get(const char* name);
    const nlohmann::json& values_;
    Scene& scene_;
    std::string where_;
    std::set<std::string> seen_;
};

}  // namespace engine
