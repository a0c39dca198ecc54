// The floor of the window benchmark: what a careful program of the game's kind costs. It opens
// a window of the given size and, sixty times a second, fills its window surface and presents it
// (SDL_GetWindowSurface / SDL_UpdateWindowSurface, the path the game itself draws on), with no
// GL renderer, so no GL driver is loaded. The fill's shade steps each frame, so every frame is
// real new pixels for the display to take, as an animated screen's would be.
// Usage: bare_window WIDTH HEIGHT [--frames N]
#include <SDL.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        SDL_Log("usage: bare_window WIDTH HEIGHT [--frames N]");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    long frames = -1;
    if (argc >= 5 && std::strcmp(argv[3], "--frames") == 0) frames = std::atol(argv[4]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    // SDL would otherwise back the window surface with a GL texture where it can.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    if (!window) return 1;
    const Uint64 period = SDL_GetPerformanceFrequency() / 60;
    Uint64 next = SDL_GetPerformanceCounter();
    for (long n = 0; frames < 0 || n < frames; ++n) {
        SDL_Event e;
        bool quit = false;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        if (quit) break;
        // Asked again each frame: a resize hands out a new surface.
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface) return 1;
        const Uint8 shade = static_cast<Uint8>(20 + n % 8);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, shade, 23, 31));
        if (SDL_UpdateWindowSurface(window) != 0) return 1;
        next += period;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now)
            SDL_Delay(static_cast<Uint32>((next - now) * 1000 / SDL_GetPerformanceFrequency()));
        else
            next = now;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
