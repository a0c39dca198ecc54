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
// one call (crossing into JavaScript once per call cost as much as the drawing itself); the
// page's side keeps each context's state (colour, font, alignment, clip) and sets only what
// changes, since a canvas parses a colour or a font each time one is set.
enum Op : std::uint32_t { kClear = 1, kRect, kCircle, kTriangle, kText, kClip };

// Each drawer's context is looked up once and kept on the module: drawer 0 draws on the page's
// canvas, drawer 1 on a canvas of its own that the page never shows (the picture the page's is
// compared with in the browser tests). `alpha: false` lets the browser skip blending the page
// behind the canvas.
// clang-format off
EM_JS(void, jsBegin, (int id, int backingW, int backingH, double scale, double offX, double offY), {
    if (!Module.snakeCanvases) Module.snakeCanvases = [Module.canvas, null];
    var c = Module.snakeCanvases[id] || (Module.snakeCanvases[id] = document.createElement('canvas'));
    if (c.width !== backingW) c.width = backingW;
    if (c.height !== backingH) c.height = backingH;
    if (!Module.snakeCtxs) Module.snakeCtxs = [null, null];
    if (!Module.snakeCtxs[id]) Module.snakeCtxs[id] = c.getContext('2d', {alpha: false});
    if (!Module.snakeStates) Module.snakeStates = [null, null];
    var g = Module.snakeCtxs[id];
    var s = Module.snakeStates[id] || (Module.snakeStates[id] = {});
    if (s.clipped) g.restore();
    // A new size resets the context, so the state is set again from nothing each frame.
    s.ctx = g;
    s.clipped = false;
    s.rgb = -1;
    s.a = -1;
    s.font = null;
    s.align = null;
    s.t = [scale, offX, offY];
    g.setTransform(scale, 0, 0, scale, offX, offY);
    g.textBaseline = 'middle';
});
// clang-format on

// Plays `words` words of drawing calls from `ops` (texts from `texts`, NUL-ended) on drawer
// `id`'s canvas. A clip covers whole backing pixels, so that a part of the canvas drawn again
// inside one gives each pixel exactly what a drawing of the whole canvas gives it; a
// soft-edged clip would blend the new picture into the old at its rim.
// clang-format off
EM_JS(void, jsDraw, (int id, const std::uint32_t* ops, int words, const char* texts), {
    var s = Module.snakeStates[id], c = s.ctx, t = s.t, I = HEAP32, F = HEAPF32;
    var style = function(rgb, a) {
        if (rgb === s.rgb && a === s.a) return;
        c.fillStyle = 'rgba(' + ((rgb >> 16) & 255) + ',' + ((rgb >> 8) & 255) + ',' + (rgb & 255) + ',' + a + ')';
        s.rgb = rgb;
        s.a = a;
    };
    for (var p = ops >> 2, end = p + words; p < end;) {
        switch (I[p]) {
        case 1: // clear: the letterbox bars too, so they take the scene's background colour
            c.setTransform(1, 0, 0, 1, 0, 0);
            var rgb = I[p + 1];
            c.fillStyle = 'rgb(' + ((rgb >> 16) & 255) + ',' + ((rgb >> 8) & 255) + ',' + (rgb & 255) + ')';
            s.rgb = -1;
            c.fillRect(0, 0, c.canvas.width, c.canvas.height);
            c.setTransform(t[0], 0, 0, t[0], t[1], t[2]);
            p += 2;
            break;
        case 2:
            style(I[p + 1], F[p + 2]);
            c.fillRect(F[p + 3], F[p + 4], F[p + 5], F[p + 6]);
            p += 7;
            break;
        case 3:
            style(I[p + 1], F[p + 2]);
            c.beginPath();
            c.arc(F[p + 3], F[p + 4], F[p + 5], 0, 2 * Math.PI);
            c.fill();
            p += 6;
            break;
        case 4:
            style(I[p + 1], F[p + 2]);
            c.beginPath();
            c.moveTo(F[p + 3], F[p + 4]);
            c.lineTo(F[p + 5], F[p + 6]);
            c.lineTo(F[p + 7], F[p + 8]);
            c.closePath();
            c.fill();
            p += 9;
            break;
        case 5: {
            // DejaVu Sans first, the face the native build draws with, then what phones have.
            var flags = I[p + 7];
            var f = (flags & 4 ? "bold " : "") + F[p + 5] + 'px "DejaVu Sans", Arial, Helvetica, sans-serif';
            if (s.font !== f) {
                c.font = f;
                s.font = f;
            }
            var align = flags & 3;
            if (s.align !== align) {
                c.textAlign = align === 0 ? 'left' : (align === 2 ? 'right' : 'center');
                s.align = align;
            }
            style(I[p + 1], F[p + 2]);
            c.fillText(UTF8ToString(texts + I[p + 6]), F[p + 3], F[p + 4]);
            p += 8;
            break;
        }
        case 6:
            if (s.clipped) {
                // The state saved before the clip comes back: what was set since is forgotten.
                c.restore();
                s.clipped = false;
                s.rgb = -1;
                s.font = null;
                s.align = null;
            }
            if (I[p + 1]) {
                c.save();
                c.setTransform(1, 0, 0, 1, 0, 0);
                c.beginPath();
                c.rect(I[p + 2], I[p + 3], I[p + 4], I[p + 5]);
                c.clip();
                c.setTransform(t[0], 0, 0, t[0], t[1], t[2]);
                s.clipped = true;
            }
            p += 6;
            break;
        default:
            throw new Error('unknown drawing call ' + I[p]);
        }
    }
});
// clang-format on

// clang-format off
EM_JS(double, jsTextWidth, (int id, const char* text, float size, int bold), {
    var s = Module.snakeStates && Module.snakeStates[id];
    if (!s) return 0;
    var f = (bold ? "bold " : "") + size + 'px "DejaVu Sans", Arial, Helvetica, sans-serif';
    if (s.font !== f) {
        s.ctx.font = f;
        s.font = f;
    }
    return s.ctx.measureText(UTF8ToString(text)).width;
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

engine::Vec2i gCanvas = engine::kDesignCanvas;

// Counts the window's resizes, so a drawer knows when to measure the page's layout again.
long gResizes = 1;
bool gResizeHeard = false;
EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
    ++gResizes;
    return EM_FALSE;
}

}  // namespace

namespace platform::web {

long windowResizes() {
    if (!gResizeHeard) {
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);
        gResizeHeard = true;
    }
    return gResizes;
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
    gCanvas = canvas_;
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
    if (!ops_.empty()) jsDraw(id_, ops_.data(), static_cast<int>(ops_.size()), texts_.data());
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
    const double w = jsTextWidth(id_, text_.c_str(), size, bold ? 1 : 0);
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
    return platform::web::currentLetterbox(gCanvas).toCssX(x);
}
extern "C" EMSCRIPTEN_KEEPALIVE double snakeCanvasToCssY(double y) {
    return platform::web::currentLetterbox(gCanvas).toCssY(y);
}
