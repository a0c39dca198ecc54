// Where the native game finds its files: its own folder, and the user's data folder.
#pragma once

#include <filesystem>
#include <string>

namespace platform::sdl {

// The folder of the running executable; empty when the system cannot tell.
std::filesystem::path executableDir();
// The user's writable data folder for the game (created when missing); empty when there is none.
std::filesystem::path preferencePath();
// Puts text on the system's clipboard; needs SDL's video to be running (a window). False when
// it could not.
bool copyToClipboard(const std::string& text);
// Whether there is a clipboard to put text on (a window is open).
bool hasClipboard();

}  // namespace platform::sdl
