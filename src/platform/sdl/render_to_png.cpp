// renderToPng: one frame drawn by SDL's software renderer into memory, saved as a PNG.
#include <memory>

#include <SDL.h>
#include <SDL_image.h>

#include "platform/sdl/sdl_platform.h"

namespace platform::sdl {

bool renderToPng(const std::function<void(engine::Drawer&)>& draw, engine::Vec2i canvas, const std::string& pngPath,
                 const std::string& fontRegular, const std::string& fontBold, std::string& error) {
    if (canvas.x <= 0 || canvas.y <= 0) {
        error = "The canvas must have a positive size";
        return false;
    }
    // Only SDL's core is needed: surfaces and the software renderer work without a video
    // subsystem, which is what lets this run where no display exists. SDL is shut down
    // afterwards only if this call was its first user, so a screenshot taken while a window
    // is open leaves that window alone.
    bool sdlWasUp = SDL_WasInit(0) != 0;
    if (SDL_Init(0) != 0) {
        error = std::string("SDL_Init failed: ") + SDL_GetError();
        return false;
    }
    struct SdlQuit {
        bool active;
        ~SdlQuit() {
            if (active) SDL_Quit();
        }
    } quit{!sdlWasUp};

    // RGBA32 names the byte order R, G, B, A in memory on every host, which is what PNG
    // writers and readers of the saved file expect.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, canvas.x, canvas.y, 32, SDL_PIXELFORMAT_RGBA32), &SDL_FreeSurface);
    if (!surface) {
        error = std::string("Cannot create the image surface: ") + SDL_GetError();
        return false;
    }
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer(SDL_CreateSoftwareRenderer(surface.get()),
                                                                           &SDL_DestroyRenderer);
    if (!renderer) {
        error = std::string("Cannot create the software renderer: ") + SDL_GetError();
        return false;
    }
    {
        SdlDrawer drawer(renderer.get(), fontRegular.empty() ? kDefaultFontRegular : fontRegular,
                         fontBold.empty() ? kDefaultFontBold : fontBold);
        draw(drawer);
        SDL_RenderPresent(renderer.get());
    }
    if (IMG_SavePNG(surface.get(), pngPath.c_str()) != 0) {
        error = "Cannot write " + pngPath + ": " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace platform::sdl
