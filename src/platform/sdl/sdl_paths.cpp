#include "platform/sdl/sdl_paths.h"

#include <SDL.h>

namespace platform::sdl {

namespace {

// SDL hands out its paths as strings the caller frees.
std::filesystem::path takePath(char* path) {
    if (!path) return {};
    std::filesystem::path result = path;
    SDL_free(path);
    return result;
}

}  // namespace

std::filesystem::path executableDir() { return takePath(SDL_GetBasePath()); }

std::filesystem::path preferencePath() { return takePath(SDL_GetPrefPath("SnakeStudio", "Snake")); }

}  // namespace platform::sdl

namespace platform::sdl {

bool hasClipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool copyToClipboard(const std::string& text) { return hasClipboard() && SDL_SetClipboardText(text.c_str()) == 0; }

}  // namespace platform::sdl
