// The baseline of the window benchmark: a bare SDL2 program that opens a window of the given
// size with an accelerated, vsynced renderer and only clears and presents, paced like a 60 Hz
// display where the renderer does not wait for one (a virtual display has no refresh).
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
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!renderer) return 1;
    const Uint64 period = SDL_GetPerformanceFrequency() / 60;
    Uint64 next = SDL_GetPerformanceCounter();
    for (long n = 0; frames < 0 || n < frames; ++n) {
        SDL_Event e;
        bool quit = false;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        if (quit) break;
        SDL_SetRenderDrawColor(renderer, 20, 23, 31, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        next += period;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now)
            SDL_Delay(static_cast<Uint32>((next - now) * 1000 / SDL_GetPerformanceFrequency()));
        else
            next = now;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
