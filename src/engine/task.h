// Timed sequences: coroutines owned by the behaviour that started them. Every wait names
// its time stream. A chain of waits in one stream keeps its overshoot and catches up within
// the frame, so a loop waiting 1/rate seconds makes exactly `rate` resumes a second whatever
// the frame rate, also when frames come slower than the waits end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "coro.h"

namespace engine {

class Clock;

enum class TimeStream { Game, Real };

class Task {
public:
    struct promise_type {
        const Clock* clock = nullptr;
        bool waiting = false;
        TimeStream stream = TimeStream::Real;
        double wakeAt = 0;     // the stream's time at which the wait is over
        double slack = 0;      // how early the wait may end: rounding, not a frame
        bool chained = false;  // the last resume ended a wait in `stream`
        long lastResumeFrame = -1;
        std::uint64_t id = 0;    // the owner's handle for it
        bool cancelled = false;  // never resumed again; dropped by its owner

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        // Suspended at first so the owner can attach its clock; then run at once.
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_{};
};

// The clock that sequences read: game time stands still at time scale 0, real time runs on.
class Clock {
public:
    double gameTime = 0;
    double realTime = 0;
    double timeScale = 1;
    long frame = 0;
    double now(TimeStream s) const { return s == TimeStream::Game ? gameTime : realTime; }
};

struct Wait {
    TimeStream stream;
    double seconds;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        auto& p = h.promise();
        const double base = (p.chained && p.stream == stream) ? p.wakeAt : p.clock->now(stream);
        p.stream = stream;
        p.wakeAt = base + seconds;
        // A float duration such as 1.0f / 10 is a little long as a double (0.10000000149), and a
        // frame time summed sixty times is a hair short of a second: either must not cost a
        // frame. The slack scales with the duration, so it covers float rounding at any rate,
        // and chained waits still count from the exact end, keeping the average rate.
        p.slack = std::max(1e-9, seconds * 1e-6);
        p.waiting = true;
    }
    void await_resume() const noexcept {}
};

inline Wait waitGame(double seconds) { return {TimeStream::Game, seconds}; }
inline Wait waitReal(double seconds) { return {TimeStream::Real, seconds}; }

// Runs a task's first step at once, up to its first wait.
inline void launch(Task& t, const Clock& clock) {
    auto h = t.handle();
    h.promise().clock = &clock;
    h.promise().lastResumeFrame = clock.frame;
    h.resume();
}

// Resumes the task once for each time its wait fell due by now, so a chain of waits shorter
// than a frame catches up within the frame instead of one resume a frame (which would lose
// steps at a low frame rate and lurch once frames came fast again). A task that has already run
// in this frame (it was launched in it) waits for the next one. Catching up in game time stops
// when the task changes the time scale (a game that ends or pauses stops its clock there), and
// a wait that ends no later than the last one (a zero-length chain) waits for the next frame.
inline bool resumeIfDue(Task& t, const Clock& clock) {
    if (t.done()) return false;
    auto h = t.handle();
    auto& p = h.promise();
    if (!p.waiting || p.lastResumeFrame == clock.frame) return false;
    const double scale = clock.timeScale;
    bool resumed = false;
    while (clock.now(p.stream) + p.slack >= p.wakeAt) {
        const double dueAt = p.wakeAt;
        p.waiting = false;
        p.chained = true;
        p.lastResumeFrame = clock.frame;
        h.resume();
        resumed = true;
        if (h.done() || !p.waiting || p.wakeAt <= dueAt) break;
        if (p.stream == TimeStream::Game && clock.timeScale != scale) break;
    }
    return resumed;
}

}  // namespace engine
