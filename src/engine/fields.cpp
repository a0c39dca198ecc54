/*
 * Turns the JSON description of one behaviour into typed C++ values, throwing a SceneError at the
 * first one that does not suit. Each field read goes through get(), which notes the name in seen_;
 * finish() compares the description's keys with those names, so it must run after the last read.
 * Template fields also leave a CopyLink behind, and checkCopyLinks() searches the collected links
 * for a cycle, so it needs the links of the whole scene.
 */
#include "fields.h"

#include <cmath>
#include <functional>
#include <limits>

#include "json_numbers.h"
#include "object.h"
#include "scene.h"

namespace engine {

// `values` and `scene` are held by reference, so both must outlive this object.
Fields::Fields(const nlohmann::json& values, Scene& scene, std::string where, const GameObject* owner,
               std::vector<CopyLink>* links)
    : values_(values), scene_(scene), where_(std::move(where)), owner_(owner), links_(links) {}

void Fields::fail(const std::string& name, const std::string& what) const {
    throw SceneError(where_ + "." + name + ": " + what);
}

const nlohmann::json& Fields::get(const char* name) {
    seen_.insert(name);
    if (!values_.contains(name)) fail(name, "missing");
    // The result refers into values_ and is not a copy.
    return values_.at(name);
}

void Fields::field(const char* name, float& value) {
    const auto& v = get(name);
    if (!v.is_number()) fail(name, "expected a number");
    if (!fitsFloat(v)) fail(name, "out of the 32-bit float range");
    value = v.get<float>();
}

bool fitsFloat(const nlohmann::json& number) {
    // Compared as a double, before any narrowing: 3e38 passes and 4e38 does not, whatever the
    // sign. A tiny number such as 1e-60 passes too and becomes 0.
    return std::fabs(number.get<double>()) <= std::numeric_limits<float>::max();
}

void Fields::field(const char* name, int& value) {
    const auto& v = get(name);
    // The written form decides: 3 is an integer, 3.0 is not.
    if (!v.is_number_integer()) fail(name, "expected an integer");
    const auto i = int32Of(v);
    if (!i) fail(name, "out of the 32-bit range");
    value = *i;
}

void Fields::field(const char* name, int& value, int lo, int hi) {
    // This stores the number before its range is checked, so `value` is already changed when the
    // next line throws. Both ends are allowed: from 1 to 5, 5 passes and 6 fails.
    field(name, value);
    if (value < lo || value > hi) fail(name, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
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
    // The size is tested first, so v[0] and v[1] are read only when both exist.
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
        fail(name, "expected two integers [x, y]");
    const auto x = int32Of(v[0]), y = int32Of(v[1]);
    if (!x || !y) fail(name, "out of the 32-bit range");
    value = {*x, *y};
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

namespace {
// Climbs from `inner` through its parents, so an object also holds itself. A null `inner` gives
// false.
bool holds(const GameObject* outer, const GameObject* inner) {
    for (; inner; inner = inner->parent())
        if (inner == outer) return true;
    return false;
}
}  // namespace

void Fields::prefab(const char* name, GameObject*& value) { prefab(name, value, owner_); }

void Fields::prefab(const char* name, GameObject*& value, const GameObject* into) {
    // Throws unless the name is found, so `value` is not null in the checks below.
    field(name, value);
    if (!owner_) return;
    if (holds(value, owner_))
        fail(name, "the template '" + value->name + "' holds '" + owner_->name +
                       "', the object that copies it: a template must not contain the object that copies it");
    if (into && (holds(value, into) || holds(into, value)))
        fail(name, "the template '" + value->name + "' and '" + into->name +
                       "', where its copies go, hold one another: a template must not contain, be or lie under "
                       "the object its copies are put into");
    // The checks above see one field at a time; a loop through several templates shows only once
    // all links are known. The link keeps plain pointers, so the objects must still exist when
    // checkCopyLinks() runs.
    if (links_) links_->push_back({owner_, value, where_ + "." + name, into});
}

const GameObject* Fields::tagged(const std::string& tag) const {
    // Depth first: an object is tested before its children, and a whole branch before the next
    // one. The lambda calls itself, hence the std::function.
    std::function<const GameObject*(const GameObject&)> find = [&](const GameObject& o) -> const GameObject* {
        if (o.tag == tag) return &o;
        for (const auto& c : o.children())
            if (const auto* found = find(*c)) return found;
        return nullptr;
    };
    for (const auto& root : scene_.roots)
        if (const auto* found = find(*root)) return found;
    return nullptr;
}

void checkCopyLinks(const std::vector<CopyLink>& links) {
    // Link a leads to link b when copying a's template copies b's owner, which then copies
    // b's template, or when a's copies go into b's template, so that each copy of it carries
    // them. A cycle among the links is a copy without end.
    auto leadsTo = [&](const CopyLink& a, const CopyLink& b) {
        // Say template A holds an object that copies B, and B holds one that copies A. The first
        // link's `copied` holds the second's owner and the other way round, so each leads to the
        // other.
        return holds(a.copied, b.owner) || (a.into && holds(b.copied, a.into));
    };
    // Open links are on the path being walked, so meeting one again closes a cycle. Done links
    // have been searched to the end without a cycle and are not walked again.
    enum class Mark { New, Open, Done };
    std::vector<Mark> mark(links.size(), Mark::New);
    std::function<void(std::size_t, std::size_t)> visit = [&](std::size_t a, std::size_t first) {
        mark[a] = Mark::Open;
        for (std::size_t b = 0; b < links.size(); ++b) {
            if (!leadsTo(links[a], links[b])) continue;
            if (mark[b] == Mark::Open)
                throw SceneError(links[first].where + ": copying '" + links[first].copied->name +
                                 "' leads back to copying it again, through " + links[b].where);
            if (mark[b] == Mark::New) visit(b, first);
        }
        mark[a] = Mark::Done;
    };
    // Links may form separate groups, so the walk starts anew from each one not yet reached.
    for (std::size_t i = 0; i < links.size(); ++i)
        if (mark[i] == Mark::New) visit(i, i);
}

void Fields::finish() const {
    // optional() notes absent names too, but only keys present in the description are tested here.
    for (const auto& [key, _] : values_.items())
        if (key != "class" && !seen_.count(key)) fail(key, "unknown field");
}

}  // namespace engine
