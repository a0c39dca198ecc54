// Bridges the two spellings of the coroutine library: the standard <coroutine> and the
// <experimental/coroutine> that older C++ libraries (the browser toolchain's) still ship.
#pragma once

#if __has_include(<coroutine>) && !defined(SNAKE_FORCE_EXPERIMENTAL_COROUTINE)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace engine::coro
#endif
