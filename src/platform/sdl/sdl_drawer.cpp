// SdlDrawer: the engine's primitives on an SDL_Renderer, with cached TTF text.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/sdl/sdl_platform.h"

namespace platform::sdl {

namespace {

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color toSdl(engine::Color c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

SDL_Vertex vertex(float x, float y, SDL_Color c) { return SDL_Vertex{SDL_FPoint{x, y}, c, SDL_FPoint{0, 0}}; }

constexpr float kSample = 1.0f;

// The renderer's draw blend mode as last set, so that it is changed only when it must be.
enum class BlendState { Unknown, Off, On };

}  // namespace

struct SdlDrawer::Impl {
    struct CachedText {
        std::string key;
        SDL_Texture* texture = nullptr;
        int w = 0;
        int h = 0;
    };

    SDL_Renderer* renderer = nullptr;
    std::string regularPath;
    std::string boldPath;
    std::size_t textLimit = 256;
    bool ttfReady = false;
    // One face per style, opened once and set to each size as it is used: a face per size
    // would hold the whole font file in memory once for every size on screen. A null face
    // records a file that failed to open, so it is reported once rather than every frame.
    struct Face {
        TTF_Font* font = nullptr;
        int pixels = 0;
        bool opened = false;
    };
    Face faces[2];  // regular, bold
    // Most recently used first; the map finds an entry's place in the list.
    std::list<CachedText> texts;
    std::unordered_map<std::string, std::list<CachedText>::iterator> textIndex;
    std::unordered_map<std::string, float> widths;  // measured lines, in output pixels
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // Circles and small rounded rectangles are rasterised once, with their soft rim in alpha,
    // at the output resolution and a quarter-pixel phase, and then copied pixel for pixel. An
    // opaque colour is painted into the picture, since a copy that needs no modulation takes
    // the blitter's fast path; a see-through one tints a white picture.
    struct ShapeKey {
        int kind, w, h, radius, phaseX, phaseY;  // sizes and phases in quarter output pixels
        std::uint32_t ink;                       // the picture's RGB, kWhite for a tinted one
        friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
    };
    static std::size_t hashOf(const ShapeKey& k) {
        std::uint64_t h = 0;
        for (const std::uint64_t v : {static_cast<std::uint64_t>(k.kind) << 32 | static_cast<std::uint32_t>(k.w),
                                      static_cast<std::uint64_t>(k.h) << 32 | static_cast<std::uint32_t>(k.radius),
                                      static_cast<std::uint64_t>(k.phaseX) << 32 | static_cast<std::uint32_t>(k.phaseY),
                                      static_cast<std::uint64_t>(k.ink)})
            h = (h ^ v) * 0x9e3779b97f4a7c15ull, h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }
    static constexpr std::uint32_t kWhite = 0xffffff;
    static std::uint32_t inkFor(SDL_Color c) {
        return c.a == 255 ? static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b : kWhite;
    }
    struct Shape {
        SDL_Texture* texture = nullptr;
        int size[2] = {0, 0};
    };
    // A gliding snake's circles come in every quarter-pixel phase, in each of its colours and
    // sizes: over 500 pictures of a few kilobytes each in half a minute of play with a long
    // snake. A limit of 512 emptied the cache now and then, and every picture was made again.
    static constexpr std::size_t kShapeLimit = 1024;
    // Looked up for every circle drawn, in a table of twice the limit's slots, each probe one
    // slot read in place: a tree walked nine levels of nodes and a node-based hash table chased
    // two pointers, all out of the cache after the sleep between frames.
    struct ShapeSlot {
        ShapeKey key{};
        Shape shape;
        bool used = false;
    };
    static constexpr std::size_t kShapeSlots = 2 * kShapeLimit;
    std::vector<ShapeSlot> shapes = std::vector<ShapeSlot>(kShapeSlots);
    std::size_t shapeCount = 0;
    std::size_t slotOf(const ShapeKey& key) const {
        std::size_t i = hashOf(key) & (kShapeSlots - 1);
        while (shapes[i].used && !(shapes[i].key == key)) i = (i + 1) & (kShapeSlots - 1);
        return i;
    }
    const Shape* findShape(const ShapeKey& key) const {
        const ShapeSlot& slot = shapes[slotOf(key)];
        return slot.used ? &slot.shape : nullptr;
    }

    // The static layer: an opaque picture of the canvas at the output resolution.
    SDL_Texture* layer = nullptr;
    int layerSize[2] = {0, 0};
    std::uint64_t layerKey = 0;
    // The kept frame lives on the render target itself; what was drawn of it is tracked.
    bool onTarget = false;
    // SDL's software renderer, which fills whole pixels (see snapToPixels).
    bool software = false;
    bool drawnAll = false;
    bool drawnSome = false;
    bool clipped = false;
    // The clip in output pixels, a pixel wider each way than the renderer's rounding of it: a
    // shape wholly outside it draws nothing, so it is not handed to the renderer at all.
    float clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    bool outsideClip(float x0, float y0, float x1, float y1) const {
        return clipped && (x1 < clipLeft || x0 > clipRight || y1 < clipTop || y0 > clipBottom);
    }
    // The clips drawn in, each kept apart so that a snake's head and tail far apart push two
    // small areas rather than the box around both; a clip inside another adds nothing.
    std::vector<SDL_Rect> drawn;
    // A draw outside any clip may reach anywhere; a clip bounds what is drawn inside it.
    void noteDraw() {
        if (onTarget && !clipped) noteDrawn(nullptr);
    }
    void noteDrawn(const SDL_Rect* r) {
        if (!onTarget) return;
        drawnSome = true;
        if (!r) {
            drawnAll = true;
            return;
        }
        if (drawnAll || r->w <= 0 || r->h <= 0) return;
        auto inside = [](const SDL_Rect& a, const SDL_Rect& b) {
            return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
        };
        for (const auto& d : drawn)
            if (inside(*r, d)) return;
        std::erase_if(drawn, [&](const SDL_Rect& d) { return inside(d, *r); });
        drawn.push_back(*r);
    }
    bool drawingLayer = false;

    // The last colour converted: a band's layer or a panel's parts come in runs of one colour,
    // and each conversion rounds four channels.
    engine::Color lastColor{-1, -1, -1, -1};
    SDL_Color lastSdl{};
    SDL_Color sdl(engine::Color c) {
        if (std::memcmp(&c, &lastColor, sizeof c) != 0) lastColor = c, lastSdl = toSdl(c);
        return lastSdl;
    }

    BlendState blend = BlendState::Unknown;
    void blendFor(std::uint8_t alpha) { setBlend(alpha == 255 ? BlendState::Off : BlendState::On); }
    void setBlend(BlendState b) {
        if (b == blend) return;
        blend = b;
        SDL_SetRenderDrawBlendMode(renderer, b == BlendState::On ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    }

    // The canvas in logical pixels, and the output pixels it covers.
    void canvasSize(int& w, int& h) const {
        SDL_RenderGetLogicalSize(renderer, &w, &h);
        if (w <= 0 || h <= 0) SDL_GetRendererOutputSize(renderer, &w, &h);
    }

    // Copies a shape so that its texels land on output pixels, `origin` being its top-left
    // corner in output pixels.
    void copyShape(const Shape& s, const ShapeKey& key, float originX, float originY, SDL_Color c) {
        const float scale = outputScale();
        if (key.ink == kWhite) {
            SDL_SetTextureColorMod(s.texture, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(s.texture, c.a);
        }
        SDL_FRect dst{originX / scale, originY / scale, s.size[0] / scale, s.size[1] / scale};
        SDL_RenderCopyF(renderer, s.texture, nullptr, &dst);
    }

    // A circle whose picture would be larger than the canvas is filled a row of output pixels
    // at a time instead, only where it meets the canvas; false when a picture is small enough.
    bool fillHugeCircle(engine::Vec2f centre, float radius, engine::Color color) {
        int w = 0, h = 0;
        canvasSize(w, h);
        if (!(2 * radius > static_cast<float>(std::max(w, h)))) return false;
        const float scale = outputScale();
        const double r = static_cast<double>(radius) * scale, cx = static_cast<double>(centre.x) * scale,
                     cy = static_cast<double>(centre.y) * scale;
        const double top = std::max(0.0, cy - r), bottom = std::min(static_cast<double>(h) * scale, cy + r);
        const SDL_Color c = sdl(color);
        blendFor(c.a);
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        for (double y = std::floor(top); y < bottom; ++y) {
            const double dy = y + 0.5 - cy, reach = r * r - dy * dy;
            if (reach <= 0) continue;
            const double dx = std::sqrt(reach);
            const double x0 = std::max(0.0, cx - dx), x1 = std::min(static_cast<double>(w) * scale, cx + dx);
            if (x1 <= x0) continue;
            const SDL_FRect row{static_cast<float>(x0 / scale), static_cast<float>(y / scale),
                                static_cast<float>((x1 - x0) / scale), static_cast<float>(1 / scale)};
            SDL_RenderFillRectF(renderer, &row);
        }
        return true;
    }

    // A shape in the key's ink whose alpha is `coverage` at each texel centre (output pixels,
    // relative to the shape's own top-left corner).
    template <class Coverage>
    Shape makeShape(const ShapeKey& key, int w, int h, Coverage coverage) {
        if (shapeCount >= kShapeLimit) dropShapes();
        Shape s;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return s;
        for (int y = 0; y < h; ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
            for (int x = 0; x < w; ++x) {
                const float a = std::clamp(coverage(static_cast<float>(x), static_cast<float>(y)), 0.0f, 1.0f);
                row[x] = (static_cast<std::uint32_t>(std::lround(a * 255.0f)) << 24) | key.ink;
            }
        }
        s.texture = SDL_CreateTextureFromSurface(renderer, surface);
        SDL_FreeSurface(surface);
        if (!s.texture) return s;
        SDL_SetTextureBlendMode(s.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeNearest);
        s.size[0] = w;
        s.size[1] = h;
        shapes[slotOf(key)] = {key, s, true};
        ++shapeCount;
        return s;
    }

    void dropShapes() {
        for (ShapeSlot& slot : shapes)
            if (slot.used) SDL_DestroyTexture(slot.shape.texture), slot = {};
        shapeCount = 0;
    }

    // The software renderer fills a rectangle from the output pixel its near edge falls in for
    // floor(w * scale) pixels, so its far edge moved with the near one. Here each edge lands on
    // the pixel it falls in by itself, as a GPU's rasteriser places it: a rectangle that grew
    // at one end is drawn the same at the other (frame_cache.h's kept frame relies on it).
    // False when no pixel of it is left right of or below the output's origin.
    bool snapToPixels(SDL_FRect& r) const {
        if (!software) return true;
        const float scale = outputScale();
        auto span = [scale](float& at, float& length) {
            const float from = std::max(0.0f, std::floor(at * scale)), to = std::floor((at + length) * scale);
            if (to <= 0) return false;
            // Half a pixel past each whole one, which the renderer's truncation takes back off.
            at = (from + 0.5f) / scale;
            length = (std::max(to - from, 1.0f) + 0.5f) / scale;
            return true;
        };
        return span(r.x, r.w) && span(r.y, r.h);
    }

    // The renderer's scale from logical to output pixels. With a logical size both axes use
    // the same factor, so the smaller one is the safe choice.
    float outputScale() const {
        float sx = 1;
        float sy = 1;
        SDL_RenderGetScale(renderer, &sx, &sy);
        float s = std::min(sx, sy);
        return s > 0 ? s : 1.0f;
    }

    TTF_Font* font(int pixels, bool bold) {
        Face& face = faces[bold ? 1 : 0];
        if (!face.opened) {
            face.opened = true;
            bool synthetic = bold && boldPath.empty();
            const std::string& path = bold && !synthetic ? boldPath : regularPath;
            TTF_Font* f = ttfReady ? TTF_OpenFont(path.c_str(), pixels) : nullptr;
            if (!f && bold && !synthetic) {
                // A missing bold file should not make bold labels vanish; embolden the regular.
                SDL_Log("Cannot open bold font %s: %s", path.c_str(), TTF_GetError());
                f = TTF_OpenFont(regularPath.c_str(), pixels);
                synthetic = true;
            }
            if (f) {
                TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
                if (synthetic) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
                face.pixels = pixels;
            } else {
                SDL_Log("Cannot open font %s at %d px: %s", regularPath.c_str(), pixels, TTF_GetError());
            }
            face.font = f;
        }
        if (face.font && face.pixels != pixels) {
            if (TTF_SetFontSize(face.font, pixels) != 0) return nullptr;
            face.pixels = pixels;
        }
        return face.font;
    }

    // Returns the white rendering of `text`, creating and caching it when needed. Colour is
    // applied at draw time with colour and alpha modulation, so a label that fades or
    // changes colour reuses one texture instead of filling the cache.
    const CachedText* text(std::string_view text, int pixels, bool bold) {
        std::string key;
        key.reserve(text.size() + 8);
        key += std::to_string(pixels);
        key += bold ? 'b' : 'r';
        key += '|';
        key += text;
        if (auto it = textIndex.find(key); it != textIndex.end()) {
            texts.splice(texts.begin(), texts, it->second);
            return &*it->second;
        }
        TTF_Font* f = font(pixels, bold);
        if (!f) return nullptr;
        std::string line(text);
        SDL_Surface* surface = TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255});
        if (!surface) return nullptr;
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        CachedText entry{std::move(key), texture, surface->w, surface->h};
        SDL_FreeSurface(surface);
        if (!texture) return nullptr;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        texts.push_front(std::move(entry));
        textIndex.emplace(texts.front().key, texts.begin());
        while (texts.size() > std::max<std::size_t>(textLimit, 1)) {
            textIndex.erase(texts.back().key);
            SDL_DestroyTexture(texts.back().texture);
            texts.pop_back();
        }
        return &texts.front();
    }

    void dropTextures() {
        for (auto& t : texts) SDL_DestroyTexture(t.texture);
        texts.clear();
        textIndex.clear();
        dropShapes();
        if (layer) SDL_DestroyTexture(layer);
        layer = nullptr;
        layerKey = 0;
    }
};

SdlDrawer::SdlDrawer(SDL_Renderer* renderer, std::string fontRegular, std::string fontBold, std::size_t textCacheLimit)
    : impl_(std::make_unique<Impl>()) {
    impl_->renderer = renderer;
    impl_->regularPath = fontRegular.empty() ? kDefaultFontRegular : std::move(fontRegular);
    impl_->boldPath = std::move(fontBold);
    impl_->textLimit = textCacheLimit;
    // TTF_Init counts its calls, so each drawer can own one initialisation.
    SDL_RendererInfo info;
    impl_->software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    impl_->ttfReady = TTF_Init() == 0;
    if (!impl_->ttfReady) SDL_Log("TTF_Init failed: %s", TTF_GetError());
    // Blending is switched on only for what is see-through or has a soft rim: an opaque
    // fill costs the rasteriser far less without it.
    impl_->setBlend(BlendState::On);
}

SdlDrawer::~SdlDrawer() {
    impl_->dropTextures();
    for (auto& face : impl_->faces)
        if (face.font) TTF_CloseFont(face.font);
    if (impl_->ttfReady) TTF_Quit();
}

void SdlDrawer::dropTextures() { impl_->dropTextures(); }

std::size_t SdlDrawer::cachedTextCount() const { return impl_->texts.size(); }

void SdlDrawer::clear(engine::Color color) {
    impl_->noteDrawn(nullptr);  // a clear ignores the clip
    SDL_Color c = impl_->sdl(color);
    SDL_SetRenderDrawColor(impl_->renderer, c.r, c.g, c.b, c.a);
    SDL_RenderClear(impl_->renderer);
}

void SdlDrawer::fillRect(engine::Rect rect, engine::Color color) {
    impl_->noteDraw();
    if (rect.w <= 0 || rect.h <= 0) return;
    SDL_Color c = impl_->sdl(color);
    impl_->blendFor(c.a);
    SDL_SetRenderDrawColor(impl_->renderer, c.r, c.g, c.b, c.a);
    SDL_FRect r{rect.x, rect.y, rect.w, rect.h};
    if (!impl_->snapToPixels(r)) return;
    const float scale = impl_->outputScale();
    if (impl_->outsideClip(r.x * scale, r.y * scale, (r.x + r.w) * scale, (r.y + r.h) * scale)) return;
    SDL_RenderFillRectF(impl_->renderer, &r);
}

void SdlDrawer::fillCircle(engine::Vec2f centre, float radius, engine::Color color) {
    impl_->noteDraw();
    if (radius <= 0) return;
    const float scale = impl_->outputScale();
    // Everything below is in output pixels. A one-pixel rim fading to transparent stands in
    // for anti-aliasing: full cover up to half a pixel inside the edge, none half a pixel out.
    const float cx = centre.x * scale, cy = centre.y * scale;
    const int r4 = std::max(1, static_cast<int>(std::lround(radius * scale * 4)));
    const float r = r4 / 4.0f;
    const float ix = std::floor(cx), iy = std::floor(cy);
    const int half = static_cast<int>(std::ceil(r + 1.0f)) + 1;
    // The picture's square, where a huge circle's rows lie as well.
    if (impl_->outsideClip(ix - half, iy - half, ix + half, iy + half)) return;
    if (impl_->fillHugeCircle(centre, radius, color)) return;
    const int px = static_cast<int>(std::lround((cx - ix) * 4)), py = static_cast<int>(std::lround((cy - iy) * 4));
    const SDL_Color c = impl_->sdl(color);
    const Impl::ShapeKey key{0, 0, 0, r4, px, py, Impl::inkFor(c)};
    Impl::Shape shape;
    if (const Impl::Shape* kept = impl_->findShape(key))
        shape = *kept;
    else
        shape = impl_->makeShape(key, 2 * half, 2 * half, [&](float x, float y) {
            const float dx = x + kSample - (half + px / 4.0f), dy = y + kSample - (half + py / 4.0f);
            return r + 0.5f - std::sqrt(dx * dx + dy * dy);
        });
    if (!shape.texture) return;
    impl_->copyShape(shape, key, ix - half, iy - half, c);
}

void SdlDrawer::fillRoundRect(engine::Rect rect, float radius, engine::Color color) {
    impl_->noteDraw();
    const float scale = impl_->outputScale();
    const float w = rect.w * scale, h = rect.h * scale;
    if (impl_->outsideClip(rect.x * scale - 2, rect.y * scale - 2, rect.x * scale + w + 2, rect.y * scale + h + 2))
        return;
    // Large panels would make large textures; they are drawn from corner circles and plain
    // rectangles instead, which costs little more.
    if (radius <= 0.5f || w <= 0 || h <= 0 || w * h > 160.0f * 160.0f) {
        engine::composeRoundRect(*this, rect, radius, color);
        return;
    }
    const float x0 = rect.x * scale, y0 = rect.y * scale;
    const float ix = std::floor(x0), iy = std::floor(y0);
    const int px = static_cast<int>(std::lround((x0 - ix) * 4)), py = static_cast<int>(std::lround((y0 - iy) * 4));
    const int w4 = static_cast<int>(std::lround(w * 4)), h4 = static_cast<int>(std::lround(h * 4));
    const int r4 = std::max(1, static_cast<int>(std::lround(radius * scale * 4)));
    const SDL_Color c = impl_->sdl(color);
    const Impl::ShapeKey key{1, w4, h4, r4, px, py, Impl::inkFor(c)};
    Impl::Shape shape;
    if (const Impl::Shape* kept = impl_->findShape(key)) {
        shape = *kept;
    } else {
        const float left = px / 4.0f + 1, top = py / 4.0f + 1;
        const float right = left + w4 / 4.0f, bottom = top + h4 / 4.0f, r = r4 / 4.0f;
        // As the composed shape draws it: hard-edged rectangles over four soft-rimmed circles.
        shape = impl_->makeShape(key, static_cast<int>(std::ceil(right)) + 2, static_cast<int>(std::ceil(bottom)) + 2,
                                 [=](float x, float y) {
                                     // Filled rectangles cover whole pixels from the one their
                                     // corner falls in, as SDL's rectangle fill does.
                                     auto in = [](float v, float from, float length) {
                                         return v >= std::floor(from) && v < std::floor(from + length);
                                     };
                                     if ((in(x, left, right - left) && in(y, top + r, bottom - top - 2 * r)) ||
                                         (in(y, top, bottom - top) && in(x, left + r, right - left - 2 * r)))
                                         return 1.0f;
                                     const float cx = x < (left + right) / 2 ? left + r : right - r;
                                     const float cy = y < (top + bottom) / 2 ? top + r : bottom - r;
                                     const float dx = x + kSample - cx, dy = y + kSample - cy;
                                     return r + 0.5f - std::sqrt(dx * dx + dy * dy);
                                 });
    }
    if (!shape.texture) return;
    impl_->copyShape(shape, key, ix - 1, iy - 1, c);
}

bool SdlDrawer::keepsLayer(std::uint64_t key) const {
    const Impl& m = *impl_;
    if ((!m.layer && !m.onTarget) || key != m.layerKey) return false;
    int w = 0, h = 0;
    m.canvasSize(w, h);
    const float scale = m.outputScale();
    return m.layerSize[0] == static_cast<int>(std::lround(w * scale)) &&
           m.layerSize[1] == static_cast<int>(std::lround(h * scale));
}

bool SdlDrawer::canKeepLayer() const {
    return impl_->onTarget || SDL_RenderTargetSupported(impl_->renderer) == SDL_TRUE;
}

float SdlDrawer::pixelSize() const { return 1.0f / impl_->outputScale(); }

bool SdlDrawer::showLayer(std::uint64_t key) {
    Impl& m = *impl_;
    if (!keepsLayer(key)) return false;
    if (m.onTarget) return true;  // still on the target
    int w = 0, h = 0;
    m.canvasSize(w, h);
    SDL_Rect dst{0, 0, w, h};
    SDL_RenderCopy(m.renderer, m.layer, nullptr, &dst);
    return true;
}

void SdlDrawer::beginLayer() {
    Impl& m = *impl_;
    int w = 0, h = 0;
    m.canvasSize(w, h);
    const float scale = m.outputScale();
    const int tw = static_cast<int>(std::lround(w * scale)), th = static_cast<int>(std::lround(h * scale));
    if (m.onTarget) {
        m.layerSize[0] = tw;
        m.layerSize[1] = th;
        return;
    }
    if (!m.layer || m.layerSize[0] != tw || m.layerSize[1] != th) {
        if (m.layer) SDL_DestroyTexture(m.layer);
        m.layer = SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
        m.layerKey = 0;
        if (!m.layer) return;  // no render targets: the layer is drawn straight to the screen
        SDL_SetTextureBlendMode(m.layer, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(m.layer, SDL_ScaleModeNearest);
        m.layerSize[0] = tw;
        m.layerSize[1] = th;
    }
    if (SDL_SetRenderTarget(m.renderer, m.layer) != 0) return;
    // A texture target starts unscaled; drawing in canvas pixels needs the window's scale.
    SDL_RenderSetScale(m.renderer, scale, scale);
    m.drawingLayer = true;
}

void SdlDrawer::endLayer(std::uint64_t key) {
    Impl& m = *impl_;
    if (m.onTarget) {
        m.layerKey = key;
        return;
    }
    if (!m.drawingLayer) return;
    m.drawingLayer = false;
    SDL_SetRenderTarget(m.renderer, nullptr);
    m.layerKey = key;
    showLayer(key);
}

void SdlDrawer::fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color color) {
    impl_->noteDraw();
    const float scale = impl_->outputScale();
    if (impl_->outsideClip(std::min({a.x, b.x, c.x}) * scale - 2, std::min({a.y, b.y, c.y}) * scale - 2,
                           std::max({a.x, b.x, c.x}) * scale + 2, std::max({a.y, b.y, c.y}) * scale + 2))
        return;
    SDL_Color col = impl_->sdl(color);
    impl_->blendFor(col.a);
    SDL_Vertex v[3] = {vertex(a.x, a.y, col), vertex(b.x, b.y, col), vertex(c.x, c.y, col)};
    SDL_RenderGeometry(impl_->renderer, nullptr, v, 3, nullptr, 0);
}

void SdlDrawer::drawText(std::string_view text, engine::Vec2f at, float size, engine::Color color, engine::Align align,
                         bool bold) {
    impl_->noteDraw();
    if (text.empty() || size <= 0 || color.a <= 0) return;
    // The rendered line is one picture: one beyond a few canvases is not drawn at all.
    if (!(size <= engine::kMaxTextPixels) || engine::estimateTextWidth(text, size, bold) > engine::kMaxDrawnPixels)
        return;
    float scale = impl_->outputScale();
    // Rasterise at the output resolution and draw at 1/scale, so text is as sharp as the
    // screen allows however the canvas is letterboxed.
    int pixels = std::max(1, static_cast<int>(std::lround(size * scale)));
    const Impl::CachedText* t = impl_->text(text, pixels, bold);
    if (!t) return;
    float w = t->w / scale;
    float h = t->h / scale;
    float x = at.x;
    if (align == engine::Align::Center) x -= w * 0.5f;
    if (align == engine::Align::Right) x -= w;
    float y = at.y - h * 0.5f;
    // Snapping the corner to an output pixel keeps glyph edges from being resampled.
    x = std::round(x * scale) / scale;
    y = std::round(y * scale) / scale;
    SDL_Color c = impl_->sdl(color);
    SDL_SetTextureColorMod(t->texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t->texture, c.a);
    SDL_FRect dst{x, y, w, h};
    SDL_RenderCopyF(impl_->renderer, t->texture, nullptr, &dst);
}

float SdlDrawer::textWidth(std::string_view text, float size, bool bold) {
    if (text.empty() || size <= 0) return 0;
    if (!(size <= engine::kMaxTextPixels)) return engine::estimateTextWidth(text, size, bold);
    const float scale = impl_->outputScale();
    const int pixels = std::max(1, static_cast<int>(std::lround(size * scale)));
    // The same lines are measured every frame (the banner's), so the answers are kept.
    std::string key = std::to_string(pixels) + (bold ? 'b' : 'r') + '|';
    key += text;
    if (auto it = impl_->widths.find(key); it != impl_->widths.end()) return it->second / scale;
    TTF_Font* f = impl_->font(pixels, bold);
    int w = 0;
    int h = 0;
    const std::string line(text);
    if (!f || TTF_SizeUTF8(f, line.c_str(), &w, &h) != 0) return engine::estimateTextWidth(text, size, bold);
    if (impl_->widths.size() >= 512) impl_->widths.clear();
    impl_->widths.emplace(std::move(key), static_cast<float>(w));
    return static_cast<float>(w) / scale;
}

void SdlDrawer::setClip(const engine::Rect* rect) {
    impl_->clipped = rect != nullptr;
    if (!rect) {
        SDL_RenderSetClipRect(impl_->renderer, nullptr);
        return;
    }
    // Whole canvas pixels outward, so a clipped shape never loses its edge row.
    const int x0 = static_cast<int>(std::floor(rect->x)), y0 = static_cast<int>(std::floor(rect->y));
    const int x1 = static_cast<int>(std::ceil(rect->x + rect->w)), y1 = static_cast<int>(std::ceil(rect->y + rect->h));
    // The renderer places a clip's far edge at floor(x * scale) + floor(w * scale) output pixels,
    // so the same far edge would move with the near one. The width is chosen so that the far
    // edge lands where the far canvas pixel ends, wherever the clip begins: a frame redrawn in
    // parts then clips a shape at the same pixel as a frame drawn whole.
    const double scale = impl_->outputScale();
    auto span = [scale](int from, int to) {
        const double cover = std::ceil(to * scale - 1e-6) - std::floor(from * scale);
        int w = static_cast<int>(std::ceil(cover / scale));
        while (w > 0 && std::floor((w - 1) * scale + 1e-9) >= cover) --w;
        while (std::floor(w * scale + 1e-9) < cover) ++w;
        return w;
    };
    SDL_Rect r{x0, y0, x1 > x0 ? span(x0, x1) : 0, y1 > y0 ? span(y0, y1) : 0};
    SDL_RenderSetClipRect(impl_->renderer, &r);
    const float s = static_cast<float>(scale);
    impl_->clipLeft = static_cast<float>(r.x) * s - 1;
    impl_->clipTop = static_cast<float>(r.y) * s - 1;
    impl_->clipRight = static_cast<float>(r.x + r.w) * s + 1;
    impl_->clipBottom = static_cast<float>(r.y + r.h) * s + 1;
    impl_->noteDrawn(&r);
}

void SdlDrawer::keepOnTarget() {
    impl_->dropTextures();
    impl_->onTarget = true;
}

bool SdlDrawer::takeDrawnAreas(std::vector<SDL_Rect>& areas, bool& all) {
    Impl& m = *impl_;
    const bool some = m.drawnSome;
    all = m.drawnAll;
    m.drawnSome = m.drawnAll = false;
    areas.clear();
    if (!some || all) {
        m.drawn.clear();
        return some;
    }
    // Canvas pixels to window pixels: the letterbox's offset and scale, rounded outward.
    SDL_Rect view;
    float sx = 1, sy = 1;
    SDL_RenderGetViewport(m.renderer, &view);
    SDL_RenderGetScale(m.renderer, &sx, &sy);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m.renderer, &w, &h);
    const SDL_Rect out{0, 0, w, h};
    for (const SDL_Rect& r : m.drawn) {
        const int x0 = static_cast<int>(std::floor((view.x + r.x) * sx)) - 1;
        const int y0 = static_cast<int>(std::floor((view.y + r.y) * sy)) - 1;
        const int x1 = static_cast<int>(std::ceil((view.x + r.x + r.w) * sx)) + 1;
        const int y1 = static_cast<int>(std::ceil((view.y + r.y + r.h) * sy)) + 1;
        const SDL_Rect want{x0, y0, x1 - x0, y1 - y0};
        SDL_Rect area;
        if (SDL_IntersectRect(&want, &out, &area)) areas.push_back(area);
    }
    m.drawn.clear();
    // Areas that overlap are pushed as one.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < areas.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < areas.size() && !joined; ++j)
                if (SDL_HasIntersection(&areas[i], &areas[j])) {
                    SDL_UnionRect(&areas[i], &areas[j], &areas[i]);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
    }
    return !areas.empty();
}

}  // namespace platform::sdl
