// A window-sized picture of a canvas from SDL's software renderer, scaled as a phone's window
// scales the 720-wide canvas, with the game's drawer on it.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include <SDL.h>

#include "platform/sdl/sdl_platform.h"

namespace testing_support {

struct SoftwareScreen {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<platform::sdl::SdlDrawer> drawer;
    // `onTarget`: the kept frame is drawn straight into the surface, as into a window's (whose
    // pixels are most often XRGB8888, as on an X display).
    SoftwareScreen(engine::Vec2i canvas, const std::string& font, const std::string& bold, bool onTarget = false)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, 405, 720, 32,
                                                 onTarget ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGBA32)),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface) : nullptr) {
        if (!renderer) return;
        SDL_RenderSetLogicalSize(renderer, canvas.x, canvas.y);
        drawer = std::make_unique<platform::sdl::SdlDrawer>(renderer, font, bold);
        if (onTarget) drawer->keepOnTarget();
    }
    ~SoftwareScreen() {
        drawer.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    SoftwareScreen(const SoftwareScreen&) = delete;
    SoftwareScreen& operator=(const SoftwareScreen&) = delete;
    // Rows of pixels that differ from `other`'s.
    long differences(const SoftwareScreen& other) const {
        long n = 0;
        for (int y = 0; y < surface->h; ++y)
            n += std::memcmp(static_cast<const char*>(surface->pixels) + y * surface->pitch,
                             static_cast<const char*>(other.surface->pixels) + y * other.surface->pitch,
                             static_cast<std::size_t>(surface->w) * 4) != 0;
        return n;
    }
};

}  // namespace testing_support
