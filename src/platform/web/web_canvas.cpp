// CanvasDrawer: the engine's primitives on a Canvas 2D context, letterboxed and high-DPI.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "platform/web/web_platform.h"

namespace {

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
    var g = Module.snakeCtxs[id];
    if (Module.snakeCtx && Module.snakeClipped) Module.snakeCtx.restore();
    Module.snakeClipped = false;
    Module.snakeStyle = null;
    Module.snakeFont = null;
    // A canvas parses a colour or a font each time one is set, so each is set only when it
    // changes; a restore brings back the saved ones, so what was set is forgotten then.
    if (!Module.snakeSetStyle) {
        Module.snakeSetStyle = function(r, g, b, a) {
            var s = 'rgba(' + r + ',' + g + ',' + b + ',' + a + ')';
            if (Module.snakeStyle !== s) {
                Module.snakeCtx.fillStyle = s;
                Module.snakeStyle = s;
            }
        };
    }
    Module.snakeCtx = g;
    Module.snakeTransform = [scale, offX, offY];
    g.setTransform(scale, 0, 0, scale, offX, offY);
});
// clang-format on

// Clearing covers the letterbox bars too, so they take the scene's background colour.
// clang-format off
EM_JS(void, jsClear, (int r, int g, int b), {
    var x = Module.snakeCtx;
    x.save();
    x.setTransform(1, 0, 0, 1, 0, 0);
    x.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    x.fillRect(0, 0, x.canvas.width, x.canvas.height);
    x.restore();
});
// clang-format on

// clang-format off
EM_JS(void, jsFillRect, (float x, float y, float w, float h, int r, int g, int b, float a), {
    var c = Module.snakeCtx;
    Module.snakeSetStyle(r, g, b, a);
    c.fillRect(x, y, w, h);
});
// clang-format on

// clang-format off
EM_JS(void, jsFillCircle, (float x, float y, float radius, int r, int g, int b, float a), {
    var c = Module.snakeCtx;
    Module.snakeSetStyle(r, g, b, a);
    c.beginPath();
    c.arc(x, y, radius, 0, 2 * Math.PI);
    c.fill();
});
// clang-format on

// clang-format off
EM_JS(void, jsFillTriangle, (float ax, float ay, float bx, float by, float cx, float cy, int r, int g, int b, float a), {
    var c = Module.snakeCtx;
    Module.snakeSetStyle(r, g, b, a);
    c.beginPath();
    c.moveTo(ax, ay);
    c.lineTo(bx, by);
    c.lineTo(cx, cy);
    c.closePath();
    c.fill();
});
// clang-format on

// DejaVu Sans first, the face the native build draws with, then what phones have.
// clang-format off
EM_JS(void, jsText, (const char* text, float x, float y, float size, int r, int g, int b, float a, int align, int bold), {
    var c = Module.snakeCtx;
    var f = (bold ? "bold " : "") + size + 'px "DejaVu Sans", Arial, Helvetica, sans-serif';
    if (Module.snakeFont !== f) {
        c.font = f;
        Module.snakeFont = f;
    }
    c.textBaseline = 'middle';
    c.textAlign = align === 0 ? 'left' : (align === 2 ? 'right' : 'center');
    Module.snakeSetStyle(r, g, b, a);
    c.fillText(UTF8ToString(text), x, y);
});
// clang-format on

// A clip covers whole backing pixels, so that a part of the canvas drawn again inside one
// gives each pixel exactly what a drawing of the whole canvas gives it; a soft-edged clip would
// blend the new picture into the old at its rim.
// clang-format off
EM_JS(void, jsClip, (int on, int x, int y, int w, int h), {
    var c = Module.snakeCtx;
    if (Module.snakeClipped) {
        c.restore();
        Module.snakeClipped = false;
        Module.snakeStyle = null;
        Module.snakeFont = null;
    }
    if (!on) return;
    var t = Module.snakeTransform;
    c.save();
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.beginPath();
    c.rect(x, y, w, h);
    c.clip();
    c.setTransform(t[0], 0, 0, t[0], t[1], t[2]);
    Module.snakeClipped = true;
});
// clang-format on

// clang-format off
EM_JS(double, jsTextWidth, (const char* text, float size, int bold), {
    var c = Module.snakeCtx;
    if (!c) return 0;
    var f = (bold ? "bold " : "") + size + 'px "DejaVu Sans", Arial, Helvetica, sans-serif';
    if (Module.snakeFont !== f) {
        c.font = f;
        Module.snakeFont = f;
    }
    return c.measureText(UTF8ToString(text)).width;
});
// clang-format on

int channel(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
float alpha(float v) { return std::clamp(v, 0.0f, 1.0f); }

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
    gCanvas = canvas_;
    // Measuring the page's layout costs a style and layout check, so it is measured again only
    // after the window changed size (a phone turned, a page zoomed: both resize the window).
    if (!gResizeHeard) {
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);
        gResizeHeard = true;
    }
    if (measuredAt_ != gResizes) {
        box_ = currentLetterbox(canvas_);
        measuredAt_ = gResizes;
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
    // A new size clears the canvas, and a new transform moves what it holds.
    if (changed) layerKey_ = 0;
    return changed;
}

void CanvasDrawer::clear(engine::Color c) { jsClear(channel(c.r), channel(c.g), channel(c.b)); }

void CanvasDrawer::fillRect(engine::Rect r, engine::Color c) {
    if (r.w <= 0 || r.h <= 0 || c.a <= 0) return;
    jsFillRect(r.x, r.y, r.w, r.h, channel(c.r), channel(c.g), channel(c.b), alpha(c.a));
}

void CanvasDrawer::fillCircle(engine::Vec2f centre, float radius, engine::Color c) {
    if (radius <= 0 || c.a <= 0) return;
    jsFillCircle(centre.x, centre.y, radius, channel(c.r), channel(c.g), channel(c.b), alpha(c.a));
}

void CanvasDrawer::fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color col) {
    if (col.a <= 0) return;
    jsFillTriangle(a.x, a.y, b.x, b.y, c.x, c.y, channel(col.r), channel(col.g), channel(col.b), alpha(col.a));
}

void CanvasDrawer::drawText(std::string_view text, engine::Vec2f at, float size, engine::Color c, engine::Align align,
                            bool bold) {
    if (text.empty() || size <= 0 || c.a <= 0) return;
    text_.assign(text);
    jsText(text_.c_str(), at.x, at.y, size, channel(c.r), channel(c.g), channel(c.b), alpha(c.a),
           static_cast<int>(align), bold ? 1 : 0);
}

float CanvasDrawer::textWidth(std::string_view text, float size, bool bold) {
    if (text.empty() || size <= 0) return 0;
    // The same lines are measured every frame (the changed areas need their extent), and a
    // canvas measures slowly, so the answers are kept.
    std::string key = std::to_string(size) + (bold ? 'b' : 'r') + '|';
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
    if (!r) {
        jsClip(0, 0, 0, 0, 0);
        return;
    }
    // Canvas pixels to backing pixels, rounded outward.
    const double s = transform_[0], ox = transform_[1], oy = transform_[2];
    const double x0 = std::floor(r->x * s + ox), y0 = std::floor(r->y * s + oy);
    const double x1 = std::ceil((r->x + r->w) * s + ox), y1 = std::ceil((r->y + r->h) * s + oy);
    jsClip(1, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max(0.0, x1 - x0)),
           static_cast<int>(std::max(0.0, y1 - y0)));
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
