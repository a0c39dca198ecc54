/*
 * Keeps a behaviour's named operations and its running tasks, and builds behaviours from their
 * class names. Operations are stored under one signature taking JSON, whatever their own
 * parameter. A task that does not finish at launch waits in a list, which is resumed against the
 * engine's clock and then swept of finished and cancelled entries.
 */
#include "behaviour.h"

#include <algorithm>
#include <limits>

#include "engine.h"

namespace engine {

// False means only that the name is unknown; an argument of the wrong type still runs the
// operation, with a default.
bool Behaviour::call(const std::string& operation, const nlohmann::json& argument) {
    auto it = operations_.find(operation);
    if (it == operations_.end()) return false;
    it->second(argument);
    return true;
}

void Behaviour::operation(const std::string& name, std::function<void()> fn) {
    operations_[name] = [fn = std::move(fn)](const nlohmann::json&) { fn(); };
}

void Behaviour::operationText(const std::string& name, std::function<void(const std::string&)> fn) {
    operations_[name] = [fn = std::move(fn)](const nlohmann::json& arg) {
        fn(arg.is_string() ? arg.get<std::string>() : std::string());
    };
}

void Behaviour::operationInt(const std::string& name, std::function<void(int)> fn) {
    // A JSON 3.0 is a float, not an integer, so it arrives as 0.
    operations_[name] = [fn = std::move(fn)](const nlohmann::json& arg) {
        fn(arg.is_number_integer() ? arg.get<int>() : 0);
    };
}

namespace {
bool over(const Task& t) { return t.done() || t.handle().promise().cancelled; }
}  // namespace

Behaviour::TaskId Behaviour::startTask(Task task) {
    const TaskId id = ++lastTaskId_;
    // The id is set before launch. A task that finishes there is never stored and returns 0, which
    // cancelTask ignores.
    task.handle().promise().id = id;
    launch(task, engine_->clock);
    if (task.done()) return 0;
    tasks_.push_back(std::move(task));
    return id;
}

void Behaviour::cancelTask(TaskId id) {
    if (id == 0) return;
    // Only marked here: the sequence may be the one running now, so its frame stays until the
    // next sweep.
    for (auto& t : tasks_)
        if (!t.done() && t.handle().promise().id == id) t.handle().promise().cancelled = true;
}

void Behaviour::resumeDueTasks() {
    // A resumed sequence may start others, which append to tasks_: index, never iterate.
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        if (!over(tasks_[i])) resumeIfDue(tasks_[i], engine_->clock);
        // Once the object is destroyed no further task runs, but the sweep still does.
        if (object_->destroyed) break;
    }
    std::erase_if(tasks_, over);
}

std::size_t Behaviour::runningTasks() const {
    return static_cast<std::size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return !over(t); }));
}

double Behaviour::secondsUntilDue() const {
    const Clock& clock = engine_->clock;
    double due = std::numeric_limits<double>::infinity();
    for (const Task& t : tasks_) {
        if (over(t)) continue;
        const auto& p = t.handle().promise();
        if (!p.waiting) continue;
        // Game time is converted to real seconds: waking at 12 with the clock at 10 and a scale of
        // 0.5 gives 4. At scale 0 such waits are left out, which also avoids dividing by zero.
        if (p.stream == TimeStream::Real)
            due = std::min(due, p.wakeAt - clock.realTime);
        else if (clock.timeScale > 0)
            due = std::min(due, (p.wakeAt - clock.gameTime) / clock.timeScale);
    }
    return due;
}

void BehaviourRegistry::add(const std::string& className, Factory factory) {
    factories_[className] = std::move(factory);
}

std::unique_ptr<Behaviour> BehaviourRegistry::create(const std::string& className) const {
    auto it = factories_.find(className);
    return it == factories_.end() ? nullptr : it->second();
}

}  // namespace engine
