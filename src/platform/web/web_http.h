// The page's fetch as the game's HTTP client, on the page's own origin.
#pragma once

#include <memory>

#include "engine/http.h"

namespace platform::web {

std::unique_ptr<engine::HttpClient> makeFetchClient();

}  // namespace platform::web
