// The native HTTP client: requests run one after another on a thread of their own, answers wait
// for the game's thread to collect them.
#pragma once

#include <memory>
#include <string>

#include "engine/http.h"

namespace platform::net {

// `server` is http://HOST[:PORT][/PATH] (https where the library was built with TLS); the
// requests' paths follow PATH. None, with `error` saying why, for an address it cannot use.
std::unique_ptr<engine::HttpClient> makeHttpClient(const std::string& server, std::string& error);

}  // namespace platform::net
