// The native HTTP client: requests run one after another on a thread of their own, answers wait
// for the game's thread to collect them. The client proper lives in a module of its own that is
// loaded at the first request, so that a game that never asks a server never maps the HTTP and
// TLS libraries, nor starts the thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/http.h"

namespace platform::net {

// `server` is http://HOST[:PORT][/PATH] (https where the library was built with TLS); the
// requests' paths follow PATH. `module` is the network module's file. None, with `error` saying
// why, for an address it cannot use. A module that cannot be loaded is said once on stderr, and
// every request then fails as one with no answer does.
std::unique_ptr<engine::HttpClient> makeHttpClient(const std::string& server, const std::filesystem::path& module,
                                                   std::string& error);

}  // namespace platform::net
