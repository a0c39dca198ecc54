// The baseline of the window benchmark: the game's window (same size, an accelerated vsynced
// renderer, the same logical canvas and the same 120-frames-a-second cap) that only clears
// and presents. bench/window_cpu.sh runs it beside the game and compares their CPU time.
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
                                    : nullptr;
    if (!renderer) return 1;
    SDL_RenderSetLogicalSize(renderer, 720, 1280);
    const Uint64 start = SDL_GetPerformanceCounter();
    const double period = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) return 0;
        const double now = static_cast<double>(SDL_GetPerformanceCounter() - start) * period;
        if (now >= seconds) break;
        SDL_SetRenderDrawColor(renderer, 18, 20, 28, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        const double after = static_cast<double>(SDL_GetPerformanceCounter() - start) * period;
        const double wait = now + 1.0 / 120.0 - after;
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000));
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
