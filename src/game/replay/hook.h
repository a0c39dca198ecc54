// A borrowed callable: it calls the function object it was made from, which must outlive it.
// Only a named one can be given, so that a temporary cannot leave it calling into nothing.
// No copy, no heap, and a fraction of a std::function's code.
#pragma once

#include <cstddef>
#include <type_traits>

namespace game::replay {

template <typename F, typename H>
concept OtherThan = !std::is_same_v<std::remove_cvref_t<F>, H>;

template <typename... Args>
class Hook {
public:
    Hook(std::nullptr_t = nullptr) {}  // NOLINT(google-explicit-constructor): none, as a callable is
    template <OtherThan<Hook> F>
    Hook(F& f)  // NOLINT(google-explicit-constructor): assigned as a callable is
        : target_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* t, Args... a) { (*static_cast<F*>(t))(a...); }) {}
    // A temporary would be gone before the call.
    template <OtherThan<Hook> F>
    Hook(F&&) = delete;
    explicit operator bool() const { return call_ != nullptr; }
    void operator()(Args... a) const { call_(target_, a...); }

private:
    void* target_ = nullptr;
    void (*call_)(void*, Args...) = nullptr;
};

}  // namespace game::replay
