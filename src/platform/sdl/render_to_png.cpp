// renderToPng: one frame drawn by SDL's software renderer into memory, saved as a PNG.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <SDL.h>
#include <zlib.h>

#include "platform/sdl/sdl_platform.h"

namespace platform::sdl {

namespace {

// A PNG of RGBA32 rows, each unfiltered, the whole deflated by zlib. The game writes its PNGs
// itself rather than through an image library, whose decoders for a dozen formats it would map
// into every run for the sake of one writer.
void putBig32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void putChunk(std::vector<unsigned char>& out, const char (&type)[5], const unsigned char* data, std::size_t size) {
    putBig32(out, static_cast<std::uint32_t>(size));
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + from, static_cast<uInt>(out.size() - from));
    putBig32(out, static_cast<std::uint32_t>(crc));
}

bool encodePng(const SDL_Surface& surface, std::vector<unsigned char>& out, std::string& error) {
    const std::size_t w = static_cast<std::size_t>(surface.w), h = static_cast<std::size_t>(surface.h);
    const std::size_t row = w * 4;
    std::vector<unsigned char> raw((row + 1) * h);
    const auto* pixels = static_cast<const unsigned char*>(surface.pixels);
    for (std::size_t y = 0; y < h; ++y) {
        raw[y * (row + 1)] = 0;  // filter: none
        std::memcpy(raw.data() + y * (row + 1) + 1, pixels + y * static_cast<std::size_t>(surface.pitch), row);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
        error = "Cannot encode the PNG: zlib failed to compress the picture";
        return false;
    }
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.assign(kSignature, kSignature + sizeof kSignature);
    std::vector<unsigned char> header;
    putBig32(header, static_cast<std::uint32_t>(w));
    putBig32(header, static_cast<std::uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits a sample, RGBA, deflate, no filter set, no interlace
    putChunk(out, "IHDR", header.data(), header.size());
    putChunk(out, "IDAT", packed.data(), packedSize);
    putChunk(out, "IEND", nullptr, 0);
    return true;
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
            std::vector<unsigned char> png;
            if (!encodePng(surface, png, error)) return false;
            return writeFileAside(pngPath, png.data(), png.size(), error);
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
