// The program: options, the choice of backend, the frame loop.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "app/options.h"
#include "engine/engine.h"
#include "engine/fields.h"

namespace app {

int run(const std::vector<std::string>& args);

}  // namespace app
