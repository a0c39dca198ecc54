// A frame of a headless game as the player sees it: drawn into a PNG by the software renderer
// that `--screenshot` uses, and read back pixel by pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "platform/sdl/sdl_platform.h"
#include "support/harness.h"

namespace testing_support {

struct Rgb {
    int r, g, b;
};

class Screenshot {
public:
    // The frame the game has just played, drawn as `--screenshot` draws it.
    explicit Screenshot(const Harness& h) {
        std::string error;
        const auto size = h.e->screenSize();
        if (!platform::sdl::renderToPixels([&](engine::Drawer& d) { h.e->draw(d); }, size, rgba_,
                                           platform::sdl::kDefaultFontRegular, platform::sdl::kDefaultFontBold, error))
            return;
        w_ = size.x;
        h_ = size.y;
    }
    // A PNG the game wrote, such as a `--screenshot` file.
    explicit Screenshot(const std::string& png) {
        SDL_Surface* loaded = IMG_Load(png.c_str());
        if (!loaded) return;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (!rgba) return;
        w_ = rgba->w;
        h_ = rgba->h;
        rgba_.resize(static_cast<std::size_t>(w_) * h_ * 4);
        for (int y = 0; y < h_; ++y)
            std::memcpy(rgba_.data() + static_cast<std::size_t>(y) * w_ * 4,
                        static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                        static_cast<std::size_t>(w_) * 4);
        SDL_FreeSurface(rgba);
    }
    bool ok() const { return w_ > 0; }
    int width() const { return w_; }
    int height() const { return h_; }
    Rgb at(int x, int y) const {
        const std::uint8_t* p = rgba_.data() + (static_cast<std::size_t>(y) * w_ + x) * 4;
        return {p[0], p[1], p[2]};
    }

private:
    std::vector<std::uint8_t> rgba_;
    int w_ = 0, h_ = 0;
};

// The middle of the box around the snake's eyes, in canvas pixels: the eyes sit side by side
// across the middle of the head, in a black nothing else on the play screen uses.
inline std::optional<engine::Vec2f> eyesCentre(const Screenshot& s, engine::Rect area) {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    const int x0 = std::max(0, static_cast<int>(area.x)), y0 = std::max(0, static_cast<int>(area.y));
    const int x1 = std::min(s.width(), static_cast<int>(area.x + area.w)),
              y1 = std::min(s.height(), static_cast<int>(area.y + area.h));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb c = s.at(x, y);
            if (c.r > 3 || c.g > 3 || c.b > 3) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    if (maxX < 0) return std::nullopt;
    return engine::Vec2f{(minX + maxX + 1) / 2.0f, (minY + maxY + 1) / 2.0f};
}

}  // namespace testing_support
