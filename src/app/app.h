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

// The native program's setup for the options: scene folders, seed, stored settings (the user's
// data folder for a window, memory for simulated runs unless --data-dir), audio and ads.
GameSetup setupFor(const Options& o, std::unique_ptr<engine::AudioBackend> audio);
int run(const std::vector<std::string>& args);

}  // namespace app
