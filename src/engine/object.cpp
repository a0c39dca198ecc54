/*
 * Moves ownership of child objects into and out of a parent's list, keeping each child's back
 * pointer in step, and finds behaviours by class name.
 */
#include "object.h"

#include <algorithm>

#include "behaviour.h"

namespace engine {

// Defined here, where behaviour.h is included, because destroying the unique_ptrs to Behaviour
// needs the complete type.
GameObject::~GameObject() = default;

GameObject& GameObject::addChild(std::unique_ptr<GameObject> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    return *children_.back();
}

std::unique_ptr<GameObject> GameObject::detachChild(GameObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    auto owned = std::move(*it);
    children_.erase(it);
    owned->parent_ = nullptr;
    return owned;
}

Behaviour* GameObject::getBehaviour(const std::string& className) const {
    for (const auto& b : behaviours)
        if (b->className() == className) return b.get();
    return nullptr;
}

}  // namespace engine
