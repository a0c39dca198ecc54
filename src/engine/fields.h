// Reads a behaviour's fields from its scene description, refusing a missing, mistyped or
// unknown field with a message that names the file, the object and the field.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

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

// A template field: the behaviour on `owner` makes copies of `copied` and puts them into
// `into` (nothing: at the top of the scene).
struct CopyLink {
    const GameObject* owner;
    const GameObject* copied;
    std::string where;  // the file, the object and the field, for the message
    const GameObject* into = nullptr;
};

class Fields {
public:
    // `owner` is the object that carries the behaviour; template fields are recorded in
    // `links` when given, so that the whole scene can be checked for copies without end.
    Fields(const nlohmann::json& values, Scene& scene, std::string where, const GameObject* owner = nullptr,
           std::vector<CopyLink>* links = nullptr);

    void field(const char* name, float& value);
    void field(const char* name, int& value);
    // An integer that must lie in [lo, hi].
    void field(const char* name, int& value, int lo, int hi);
    void field(const char* name, bool& value);
    void field(const char* name, std::string& value);
    void field(const char* name, Vec2i& value);
    // An object of the scene or a template, by name.
    void field(const char* name, GameObject*& value);
    void field(const char* name, Material*& value);
    // An object or template that the behaviour copies, putting the copies into `into` (by
    // default its own object). Refused when it holds the behaviour's own object, since every
    // copy would then make a copy of itself again, and when it is, holds or lies under the
    // object the copies go into, since each copy would then carry the copies made before it.
    void prefab(const char* name, GameObject*& value);
    void prefab(const char* name, GameObject*& value, const GameObject* into);
    // The first object of the scene with `tag`, or nothing.
    const GameObject* tagged(const std::string& tag) const;

    // The same, but an absent field keeps the value the class gives it.
    template <class T, class... Range>
    void optional(const char* name, T& value, Range... range) {
        if (values_.contains(name))
            field(name, value, range...);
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
    const GameObject* owner_;
    std::vector<CopyLink>* links_;
    std::set<std::string> seen_;
};

// Whether a JSON number keeps its meaning as a 32-bit float: beyond that range it would become
// infinite and poison every sum or quotient made of it.
bool fitsFloat(const nlohmann::json& number);

// Refuses a scene in which copying one template leads, through the template fields of the
// behaviours inside it or through copies put into it, to copying that template again.
void checkCopyLinks(const std::vector<CopyLink>& links);

}  // namespace engine
