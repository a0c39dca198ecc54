#include "fields.h"

#include "object.h"
#include "scene.h"

namespace engine {

Fields::Fields(const nlohmann::json& values, Scene& scene, std::string where)
    : values_(values), scene_(scene), where_(std::move(where)) {}

void Fields::fail(const std::string& name, const std::string& what) const {
    throw SceneError(where_ + "." + name + ": " + what);
}

const nlohmann::json& Fields::get(const char* name) {
    seen_.insert(name);
    if (!values_.contains(name)) fail(name, "missing");
    return values_.at(name);
}

void Fields::field(const char* name, float& value) {
    const auto& v = get(name);
    if (!v.is_number()) fail(name, "expected a number");
    value = v.get<float>();
}

void Fields::field(const char* name, int& value) {
    const auto& v = get(name);
    if (!v.is_number_integer()) fail(name, "expected an integer");
    const auto i = v.get<long long>();
    if (i < INT32_MIN || i > INT32_MAX) fail(name, "out of the 32-bit range");
    value = static_cast<int>(i);
}

void Fields::field(const char* name, bool& value) {
    const auto& v = get(name);
    if (!v.is_boolean()) fail(name, "expected true or false");
    value = v.get<bool>();
}

void Fields::field(const char* name, std::string& value) {
    const auto& v = get(name);
    if (!v.is_string()) fail(name, "expected a text");
    value = v.get<std::string>();
}

void Fields::field(const char* name, Vec2i& value) {
    const auto& v = get(name);
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
        fail(name, "expected two integers [x, y]");
    value = {v[0].get<int>(), v[1].get<int>()};
}

void Fields::field(const char* name, GameObject*& value) {
    const auto& v = get(name);
    if (!v.is_string()) fail(name, "expected the name of an object");
    value = scene_.findObject(v.get<std::string>());
    if (!value) fail(name, "no object or template named '" + v.get<std::string>() + "'");
}

void Fields::field(const char* name, Material*& value) {
    const auto& v = get(name);
    if (!v.is_string()) fail(name, "expected the name of a material");
    value = scene_.findMaterial(v.get<std::string>());
    if (!value) fail(name, "no material named '" + v.get<std::string>() + "'");
}

void Fields::finish() const {
    for (const auto& [key, _] : values_.items())
        if (key != "class" && !seen_.count(key)) fail(key, "unknown field");
}

}  // namespace engine
