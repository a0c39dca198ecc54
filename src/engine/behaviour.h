// Behaviours: game classes attached to objects, registered by name so that scene files can
// attach them, set their fields and bind buttons to their operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "object.h"
#include "task.h"

namespace engine {

class Engine;
class Fields;
class Drawer;

class Behaviour {
public:
    virtual ~Behaviour() = default;

    // Lifecycle, called by the engine: awake when created, start before the first frame,
    // update every frame (also while the time scale is 0).
    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    // The window lost focus or the app went to the background (true), or came back (false).
    virtual void onApplicationPause(bool /*paused*/) {}
    // Declares the fields that a scene file sets.
    virtual void describe(Fields& /*fields*/) {}
    // A view draws what no sprite can show (a gliding band, a pop, a fade) at its object's
    // place in the drawing order. It reads the rules; nothing of the rules reads it.
    virtual bool draws() const { return false; }
    virtual void draw(Drawer& /*drawer*/) const {}
#if SNAKE_TRACE
    // Adds this behaviour's state to the frame's trace object.
    virtual void trace(nlohmann::json& /*frame*/) const {}
#endif

    GameObject& gameObject() const { return *object_; }
    Engine& engine() const { return *engine_; }
    // Whether the engine has taken this behaviour on (a scene that failed to load may drop
    // behaviours before that).
    bool attached() const { return engine_ != nullptr; }
    const std::string& className() const { return className_; }
    bool started() const { return started_; }
    // The field values the scene file gave, kept so that copies get the same ones.
    nlohmann::json sceneFields;

    // Runs a bound operation; false when this behaviour has none of that name.
    bool call(const std::string& operation, const nlohmann::json& argument);
    bool hasOperation(const std::string& operation) const { return operations_.count(operation) != 0; }
    // Starts a timed sequence and returns its handle (0 when it ended within its first step).
    // A cancelled sequence is never resumed again, even when it cancels itself while running.
    using TaskId = std::uint64_t;
    TaskId startTask(Task task);
    void cancelTask(TaskId id);
    // Resumes every sequence whose wait is over; finished ones are dropped.
    void resumeDueTasks();
    std::size_t runningTasks() const;
    // Real seconds until the earliest wait of its sequences is over (infinity without one).
    double secondsUntilDue() const;

protected:
    void operation(const std::string& name, std::function<void()> fn);
    void operationText(const std::string& name, std::function<void(const std::string&)> fn);
    void operationInt(const std::string& name, std::function<void(int)> fn);

private:
    friend class Engine;
    GameObject* object_ = nullptr;
    Engine* engine_ = nullptr;
    std::string className_;
    bool started_ = false;
    std::unordered_map<std::string, std::function<void(const nlohmann::json&)>> operations_;
    std::vector<Task> tasks_;
    TaskId lastTaskId_ = 0;
};

// The registry of behaviour classes by name; each engine holds one.
class BehaviourRegistry {
public:
    using Factory = std::function<std::unique_ptr<Behaviour>()>;
    void add(const std::string& className, Factory factory);
    std::unique_ptr<Behaviour> create(const std::string& className) const;
    bool has(const std::string& className) const { return factories_.count(className) != 0; }

private:
    std::unordered_map<std::string, Factory> factories_;
};

template <class T>
T* GameObject::getBehaviour() const {
    for (const auto& b : behaviours)
        if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
}

}  // namespace engine
