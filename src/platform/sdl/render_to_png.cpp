// renderToPng: one frame drawn by SDL's software renderer into memory, saved as a PNG.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

#include "platform/sdl/sdl_platform.h"

namespace platform::sdl {

namespace {

// SDL_image writes through an SDL_RWops; this one collects the bytes in memory, so that the
// file is written in one place where every failure is seen.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    std::size_t pos = 0;
};

MemoryFile& memoryFileOf(SDL_RWops* ctx) { return *static_cast<MemoryFile*>(ctx->hidden.unknown.data1); }

SDL_RWops* memoryWriter(MemoryFile& file) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &file;
    rw->size = [](SDL_RWops* ctx) -> Sint64 { return static_cast<Sint64>(memoryFileOf(ctx).bytes.size()); };
    rw->seek = [](SDL_RWops* ctx, Sint64 offset, int whence) -> Sint64 {
        auto& m = memoryFileOf(ctx);
        Sint64 pos = offset;
        if (whence == RW_SEEK_CUR) pos += static_cast<Sint64>(m.pos);
        if (whence == RW_SEEK_END) pos += static_cast<Sint64>(m.bytes.size());
        if (pos < 0) return -1;
        m.pos = static_cast<std::size_t>(pos);
        return pos;
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* ctx, const void* data, size_t size, size_t num) -> size_t {
        auto& m = memoryFileOf(ctx);
        const std::size_t n = size * num;
        if (m.bytes.size() < m.pos + n) m.bytes.resize(m.pos + n);
        if (n > 0) std::memcpy(m.bytes.data() + m.pos, data, n);
        m.pos += n;
        return num;
    };
    rw->close = [](SDL_RWops* ctx) -> int {
        SDL_FreeRW(ctx);
        return 0;
    };
    return rw;
}

bool writeFileAside(const std::string& path, const void* data, std::size_t size, std::string& error) {
    // The bytes go to a file beside the target and take its name only once all of them are
    // on disk, so a full disk never leaves a cut file under the name asked for.
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        error = "write failed: " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    int saved = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        std::remove(tmp.c_str());
        error = "write failed: " + path + ": " + std::strerror(saved);
    }
    return ok;
}

}  // namespace

namespace {

// Draws one frame with the software renderer into an RGBA32 surface and hands it to `use`.
bool renderFrame(const std::function<void(engine::Drawer&)>& draw, engine::Vec2i canvas, const std::string& fontRegular,
                 const std::string& fontBold, const std::function<bool(SDL_Surface&)>& use, std::string& error) {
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
    return use(*surface);
}

}  // namespace

bool renderToPng(const std::function<void(engine::Drawer&)>& draw, engine::Vec2i canvas, const std::string& pngPath,
                 const std::string& fontRegular, const std::string& fontBold, std::string& error) {
    return renderFrame(
        draw, canvas, fontRegular, fontBold,
        [&](SDL_Surface& surface) {
            MemoryFile png;
            SDL_RWops* rw = memoryWriter(png);
            if (!rw || IMG_SavePNG_RW(&surface, rw, 1) != 0) {
                error = std::string("Cannot encode the PNG: ") + IMG_GetError();
                return false;
            }
            return writeFileAside(pngPath, png.bytes.data(), png.bytes.size(), error);
        },
        error);
}

bool renderToPixels(const std::function<void(engine::Drawer&)>& draw, engine::Vec2i canvas,
                    std::vector<std::uint8_t>& rgba, const std::string& fontRegular, const std::string& fontBold,
                    std::string& error) {
    return renderFrame(
        draw, canvas, fontRegular, fontBold,
        [&](SDL_Surface& surface) {
            const std::size_t row = static_cast<std::size_t>(canvas.x) * 4;
            rgba.resize(row * static_cast<std::size_t>(canvas.y));
            for (int y = 0; y < canvas.y; ++y)
                std::memcpy(rgba.data() + row * static_cast<std::size_t>(y),
                            static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch, row);
            return true;
        },
        error);
}

}  // namespace platform::sdl
