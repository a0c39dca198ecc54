// What the game and its network module agree on: the module's file name, and the one function,
// found by name once the module is loaded, that makes a client for a server's origin (scheme,
// host and port) and base path.
#pragma once

#include "engine/http.h"

// A C symbol's name, spelled as C names are.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" __attribute__((visibility("default"))) engine::HttpClient* snake_net_make_client(const char* origin,
                                                                                            const char* base);

namespace platform::net {

inline constexpr const char* kModuleFile = "snake-net.so";
inline constexpr const char* kMakeClient = "snake_net_make_client";
using MakeClient = decltype(&snake_net_make_client);

}  // namespace platform::net
