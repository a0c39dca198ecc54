// SdlDrawer: the engine's primitives on an SDL_Renderer, with cached TTF text.
#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <numbers>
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

}  // namespace

struct SdlDrawer::Impl {
    struct FontKey {
        int pixels = 0;
        bool bold = false;
        friend bool operator<(const FontKey& a, const FontKey& b) {
            return std::pair(a.pixels, a.bold) < std::pair(b.pixels, b.bold);
        }
    };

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
    // A null entry records a font that failed to open, so a missing file is reported once
    // rather than retried every frame.
    std::map<FontKey, TTF_Font*> fonts;
    // Most recently used first; the map finds an entry's place in the list.
    std::list<CachedText> texts;
    std::unordered_map<std::string, std::list<CachedText>::iterator> textIndex;
    std::unordered_map<std::string, float> widths;  // measured lines, in output pixels
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;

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
        FontKey key{pixels, bold};
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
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
        } else {
            SDL_Log("Cannot open font %s at %d px: %s", regularPath.c_str(), pixels, TTF_GetError());
        }
        fonts.emplace(key, f);
        return f;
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
    }
};

SdlDrawer::SdlDrawer(SDL_Renderer* renderer, std::string fontRegular, std::string fontBold, std::size_t textCacheLimit)
    : impl_(std::make_unique<Impl>()) {
    impl_->renderer = renderer;
    impl_->regularPath = fontRegular.empty() ? kDefaultFontRegular : std::move(fontRegular);
    impl_->boldPath = std::move(fontBold);
    impl_->textLimit = textCacheLimit;
    // TTF_Init counts its calls, so each drawer can own one initialisation.
    impl_->ttfReady = TTF_Init() == 0;
    if (!impl_->ttfReady) SDL_Log("TTF_Init failed: %s", TTF_GetError());
    // Every primitive carries alpha (the circle's smooth rim relies on it), so blending is on
    // for the whole life of the drawer.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

SdlDrawer::~SdlDrawer() {
    impl_->dropTextures();
    for (auto& [key, f] : impl_->fonts)
        if (f) TTF_CloseFont(f);
    if (impl_->ttfReady) TTF_Quit();
}

void SdlDrawer::dropTextures() { impl_->dropTextures(); }

std::size_t SdlDrawer::cachedTextCount() const { return impl_->texts.size(); }

void SdlDrawer::clear(engine::Color color) {
    SDL_Color c = toSdl(color);
    SDL_SetRenderDrawColor(impl_->renderer, c.r, c.g, c.b, c.a);
    SDL_RenderClear(impl_->renderer);
}

void SdlDrawer::fillRect(engine::Rect rect, engine::Color color) {
    if (rect.w <= 0 || rect.h <= 0) return;
    SDL_Color c = toSdl(color);
    SDL_SetRenderDrawColor(impl_->renderer, c.r, c.g, c.b, c.a);
    SDL_FRect r{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderFillRectF(impl_->renderer, &r);
}

void SdlDrawer::fillCircle(engine::Vec2f centre, float radius, engine::Color color) {
    if (radius <= 0) return;
    SDL_Color solid = toSdl(color);
    SDL_Color clear = solid;
    clear.a = 0;
    float scale = impl_->outputScale();
    float devRadius = radius * scale;
    // Enough segments that a chord strays at most a quarter of an output pixel from the true
    // circle, so the outline never looks faceted.
    int segments = 12;
    if (devRadius > 0.5f) {
        double step = 2.0 * std::acos(std::max(-1.0, 1.0 - 0.25 / devRadius));
        if (step > 0) segments = static_cast<int>(std::ceil(2.0 * std::numbers::pi / step));
    }
    segments = std::clamp(segments, 12, 512);
    // A one-output-pixel rim fading to transparent stands in for anti-aliasing, which
    // SDL_RenderGeometry does not do by itself.
    float feather = 1.0f / scale;
    float inner = std::max(0.0f, radius - feather * 0.5f);
    float outer = radius + feather * 0.5f;

    auto& v = impl_->vertices;
    auto& idx = impl_->indices;
    v.clear();
    idx.clear();
    v.push_back(vertex(centre.x, centre.y, solid));
    for (int i = 0; i < segments; ++i) {
        double a = 2.0 * std::numbers::pi * i / segments;
        float cx = static_cast<float>(std::cos(a));
        float sy = static_cast<float>(std::sin(a));
        v.push_back(vertex(centre.x + cx * inner, centre.y + sy * inner, solid));
    }
    for (int i = 0; i < segments; ++i) {
        double a = 2.0 * std::numbers::pi * i / segments;
        float cx = static_cast<float>(std::cos(a));
        float sy = static_cast<float>(std::sin(a));
        v.push_back(vertex(centre.x + cx * outer, centre.y + sy * outer, clear));
    }
    for (int i = 0; i < segments; ++i) {
        int a = 1 + i;
        int b = 1 + (i + 1) % segments;
        int oa = a + segments;
        int ob = b + segments;
        idx.insert(idx.end(), {0, a, b, a, b, ob, a, ob, oa});
    }
    SDL_RenderGeometry(impl_->renderer, nullptr, v.data(), static_cast<int>(v.size()), idx.data(),
                       static_cast<int>(idx.size()));
}

void SdlDrawer::fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color color) {
    SDL_Color col = toSdl(color);
    SDL_Vertex v[3] = {vertex(a.x, a.y, col), vertex(b.x, b.y, col), vertex(c.x, c.y, col)};
    SDL_RenderGeometry(impl_->renderer, nullptr, v, 3, nullptr, 0);
}

void SdlDrawer::drawText(std::string_view text, engine::Vec2f at, float size, engine::Color color, engine::Align align,
                         bool bold) {
    if (text.empty() || size <= 0 || color.a <= 0) return;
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
    SDL_Color c = toSdl(color);
    SDL_SetTextureColorMod(t->texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t->texture, c.a);
    SDL_FRect dst{x, y, w, h};
    SDL_RenderCopyF(impl_->renderer, t->texture, nullptr, &dst);
}

float SdlDrawer::textWidth(std::string_view text, float size, bool bold) {
    if (text.empty() || size <= 0) return 0;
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
    if (!rect) {
        SDL_RenderSetClipRect(impl_->renderer, nullptr);
        return;
    }
    // Whole canvas pixels outward, so a clipped shape never loses its edge row.
    const int x0 = static_cast<int>(std::floor(rect->x)), y0 = static_cast<int>(std::floor(rect->y));
    const int x1 = static_cast<int>(std::ceil(rect->x + rect->w)), y1 = static_cast<int>(std::ceil(rect->y + rect->h));
    SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    SDL_RenderSetClipRect(impl_->renderer, &r);
}

}  // namespace platform::sdl
