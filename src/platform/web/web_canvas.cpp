// CanvasDrawer: the engine's primitives on a Canvas 2D context, letterboxed and high-DPI.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/web/web_platform.h"

namespace {

// A frame's drawing calls are gathered in a buffer of 32-bit words and handed to the page in
// one call (crossing into JavaScript once per call cost as much as the drawing itself).
enum Op : std::uint32_t { kClear = 1, kRect, kCircle, kTriangle, kText, kClip };

// The page's drawing code (web/draw.js) plays the calls: in a worker that the page's canvas is
// handed to, where the browser can, or on the main thread. Drawer 0 draws on the page's
// canvas, drawer 1 on a canvas of its own that the page never shows (the picture the page's is
// compared with in the browser tests).
// clang-format off
EM_JS(void, jsBegin, (int id, int backingW, int backingH, double scale, double offX, double offY), {
    snakeDrawing.begin(id, backingW, backingH, scale, offX, offY);
});

// Hands `words` words of drawing calls from `ops` (texts from `texts`, `textBytes` bytes of
// NUL-ended ones) to drawer `id`'s canvas, as copies the worker can take over.
EM_JS(void, jsDraw, (int id, const std::uint32_t* ops, int words, const char* texts, int textBytes), {
    snakeDrawing.play(id, HEAP32.slice(ops >> 2, (ops >> 2) + words).buffer, HEAPU8.slice(texts, texts + textBytes));
});

EM_JS(void, jsPresent, (), {
    snakeDrawing.present();
});

EM_JS(double, jsTextWidth, (const char* text, float size, int bold), {
    return snakeDrawing.measure(UTF8ToString(text), size, bold);
});
// clang-format on

std::uint32_t channel(float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
std::uint32_t rgb(engine::Color c) { return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b); }
std::uint32_t word(float v) {
    std::uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}
std::uint32_t alpha(float v) { return word(std::clamp(v, 0.0f, 1.0f)); }

// The canvas size drawn last and the count of the window's resizes (so a drawer knows when to
// measure the page's layout again) are the page's, kept where its calls find them.
// clang-format off
EM_JS(void, jsKeepCanvas, (int w, int h), { Module.snakeCanvasW = w; Module.snakeCanvasH = h; });
EM_JS(int, jsCanvasW, (), { return Module.snakeCanvasW || 0; });
EM_JS(int, jsCanvasH, (), { return Module.snakeCanvasH || 0; });
EM_JS(int, jsResizesCounted, (), {
    if (Module.snakeResizes) return 1;
    Module.snakeResizes = 1;
    return 0;
});
EM_JS(void, jsCountResize, (), { Module.snakeResizes++; });
EM_JS(int, jsResizes, (), { return Module.snakeResizes; });
// clang-format on

engine::Vec2i drawnCanvas() {
    const int w = jsCanvasW();
    return w > 0 ? engine::Vec2i{w, jsCanvasH()} : engine::kDesignCanvas;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
    jsCountResize();
    platform::web::wakeLoop();
    return EM_FALSE;
}

}  // namespace

namespace platform::web {

void presentFrame() { jsPresent(); }

long windowResizes() {
    if (!jsResizesCounted())
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);
    return jsResizes();
}

Letterbox currentLetterbox(engine::Vec2i canvas) {
    Letterbox box;
    box.canvas = canvas;
    double w = 0;
    double h = 0;
    if (emscripten_get_element_css_size("#canvas", &w, &h) == EMSCRIPTEN_RESULT_SUCCESS && w > 0 && h > 0) {
        box.cssWidth = w;
        box.cssHeight = h;
    }
    const double ratio = emscripten_get_device_pixel_ratio();
    box.pixelRatio = ratio > 0 ? ratio : 1;
    return box;
}

bool CanvasDrawer::beginFrame() {
    flush();
    jsKeepCanvas(canvas_.x, canvas_.y);
    // Measuring the page's layout costs a style and layout check, so it is measured again only
    // after the window changed size (a phone turned, a page zoomed: both resize the window).
    if (const long resizes = windowResizes(); measuredAt_ != resizes) {
        box_ = currentLetterbox(canvas_);
        measuredAt_ = resizes;
    }
    const Letterbox& box = box_;
    const int w = box.backingWidth(), h = box.backingHeight();
    // Backing pixels per CSS pixel, measured on the rounded size so the image is not stretched.
    const double k = w / box.cssWidth;
    const double transform[3] = {box.scale() * k, box.offsetX() * k, box.offsetY() * k};
    const bool changed = w != backingW_ || h != backingH_ || transform[0] != transform_[0] ||
                         transform[1] != transform_[1] || transform[2] != transform_[2];
    backingW_ = w;
    backingH_ = h;
    std::copy(transform, transform + 3, transform_);
    jsBegin(id_, w, h, transform[0], transform[1], transform[2]);
    clip_ = clipBefore_ = {};
    lastClipAt_ = kNone;
    // A new size clears the canvas, and a new transform moves what it holds.
    if (changed) layerKey_ = 0;
    return changed;
}

void CanvasDrawer::flush() {
    if (!ops_.empty())
        jsDraw(id_, ops_.data(), static_cast<int>(ops_.size()), texts_.data(), static_cast<int>(texts_.size()));
    ops_.clear();
    texts_.clear();
    lastClipAt_ = kNone;
}

void CanvasDrawer::put(std::initializer_list<std::uint32_t> words) { ops_.insert(ops_.end(), words); }

void CanvasDrawer::clear(engine::Color c) { put({kClear, rgb(c)}); }

void CanvasDrawer::fillRect(engine::Rect r, engine::Color c) {
    if (r.w <= 0 || r.h <= 0 || c.a <= 0) return;
    put({kRect, rgb(c), alpha(c.a), word(r.x), word(r.y), word(r.w), word(r.h)});
}

void CanvasDrawer::fillCircle(engine::Vec2f centre, float radius, engine::Color c) {
    if (radius <= 0 || c.a <= 0) return;
    put({kCircle, rgb(c), alpha(c.a), word(centre.x), word(centre.y), word(radius)});
}

void CanvasDrawer::fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color col) {
    if (col.a <= 0) return;
    put({kTriangle, rgb(col), alpha(col.a), word(a.x), word(a.y), word(b.x), word(b.y), word(c.x), word(c.y)});
}

void CanvasDrawer::drawText(std::string_view text, engine::Vec2f at, float size, engine::Color c, engine::Align align,
                            bool bold) {
    if (text.empty() || size <= 0 || c.a <= 0) return;
    const auto offset = static_cast<std::uint32_t>(texts_.size());
    texts_.append(text);
    texts_.push_back('\0');
    put({kText, rgb(c), alpha(c.a), word(at.x), word(at.y), word(size), offset,
         static_cast<std::uint32_t>(align) | (bold ? 4u : 0u)});
}

float CanvasDrawer::textWidth(std::string_view text, float size, bool bold) {
    if (text.empty() || size <= 0) return 0;
    // The same lines are measured every frame (the changed areas need their extent), and a
    // canvas measures slowly, so the answers are kept.
    std::string key(sizeof size + 1, '\0');
    std::memcpy(key.data(), &size, sizeof size);
    key.back() = bold ? 'b' : 'r';
    key += text;
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    text_.assign(text);
    const double w = jsTextWidth(text_.c_str(), size, bold ? 1 : 0);
    const float width = w > 0 ? static_cast<float>(w) : engine::estimateTextWidth(text, size, bold);
    if (widths_.size() >= 512) widths_.clear();
    widths_.emplace(std::move(key), width);
    return width;
}

void CanvasDrawer::setClip(const engine::Rect* r) {
    Clip clip;
    if (r) {
        // Canvas pixels to backing pixels, rounded outward.
        const double s = transform_[0], ox = transform_[1], oy = transform_[2];
        const double x0 = std::floor(r->x * s + ox), y0 = std::floor(r->y * s + oy);
        const double x1 = std::ceil((r->x + r->w) * s + ox), y1 = std::ceil((r->y + r->h) * s + oy);
        clip = {true, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max(0.0, x1 - x0)),
                static_cast<int>(std::max(0.0, y1 - y0))};
    }
    // A clip that nothing was drawn under is taken back, and one like the clip in force is not
    // set at all: each costs a restore and a save.
    if (lastClipAt_ == ops_.size() - kClipWords && lastClipAt_ != kNone) {
        ops_.resize(lastClipAt_);
        clip_ = clipBefore_;
    }
    lastClipAt_ = kNone;
    if (clip == clip_) return;
    clipBefore_ = std::exchange(clip_, clip);
    lastClipAt_ = ops_.size();
    put({kClip, clip.on ? 1u : 0u, static_cast<std::uint32_t>(clip.x), static_cast<std::uint32_t>(clip.y),
         static_cast<std::uint32_t>(clip.w), static_cast<std::uint32_t>(clip.h)});
}

void CanvasDrawer::endLayer(std::uint64_t key) {
    layerKey_ = key;
    flush();
}

bool CanvasDrawer::keepsLayer(std::uint64_t key) const { return key != 0 && key == layerKey_; }

float CanvasDrawer::pixelSize() const { return transform_[0] > 0 ? static_cast<float>(1 / transform_[0]) : 1.0f; }

}  // namespace platform::web

// The page maps canvas pixels to its own coordinates with these (tests tap buttons by the
// rectangles the trace gives).
extern "C" EMSCRIPTEN_KEEPALIVE double snakeCanvasToCssX(double x) {
    return platform::web::currentLetterbox(drawnCanvas()).toCssX(x);
}
extern "C" EMSCRIPTEN_KEEPALIVE double snakeCanvasToCssY(double y) {
    return platform::web::currentLetterbox(drawnCanvas()).toCssY(y);
}
