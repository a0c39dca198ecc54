// Where the native game finds its files: its own folder, and the user's data folder.
#pragma once

#include <filesystem>

namespace platform::sdl {

// The folder of the running executable; empty when the system cannot tell.
std::filesystem::path executableDir();
// The user's writable data folder for the game (created when missing); empty when there is none.
std::filesystem::path preferencePath();

}  // namespace platform::sdl
