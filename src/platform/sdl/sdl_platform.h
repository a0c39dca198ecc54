// The native backend: an SDL2 window with touch, mouse and keyboard input, an SDL_Renderer
// drawer for the engine, and an offscreen renderer that writes a PNG without any display.
//
// SDL types are only forward-declared here so that code including this header does not need
// SDL's headers (and does not get SDL's `main` renaming by accident).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/drawer.h"
#include "engine/input.h"
#include "engine/text_entry.h"
#include "engine/types.h"

struct SDL_Renderer;
struct _SDL_GameController;  // NOLINT(bugprone-reserved-identifier): SDL's own name for it
struct SDL_Window;
struct SDL_Rect;

namespace platform::sdl {

// Fonts used when the caller leaves a font path empty: the Debian "fonts-dejavu-core" files.
inline constexpr const char* kDefaultFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDefaultFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Draws the engine's primitives with an SDL_Renderer. Coordinates are logical canvas pixels
// (top-left origin, y down); any scale the renderer applies, such as a logical size, is
// honoured, and text is rasterised at the output resolution so it stays sharp when scaled.
class SdlDrawer : public engine::Drawer, public engine::LayerKeeper {
public:
    // The renderer must outlive the drawer. An empty bold path falls back to the regular font
    // drawn with a synthetic bold style. At most `textCacheLimit` rendered strings are kept.
    SdlDrawer(SDL_Renderer* renderer, std::string fontRegular, std::string fontBold, std::size_t textCacheLimit = 256);
    ~SdlDrawer() override;
    SdlDrawer(const SdlDrawer&) = delete;
    SdlDrawer& operator=(const SdlDrawer&) = delete;

    void clear(engine::Color color) override;
    void fillRect(engine::Rect rect, engine::Color color) override;
    void fillCircle(engine::Vec2f centre, float radius, engine::Color color) override;
    void fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color color) override;
    void drawText(std::string_view text, engine::Vec2f at, float size, engine::Color color, engine::Align align,
                  bool bold) override;
    void setClip(const engine::Rect* rect) override;
    float textWidth(std::string_view text, float size, bool bold) override;
    void fillRoundRect(engine::Rect rect, float radius, engine::Color color) override;
    engine::LayerKeeper* layerKeeper() override { return this; }
    bool showLayer(std::uint64_t key) override;
    void beginLayer() override;
    void endLayer(std::uint64_t key) override;
    bool keepsLayer(std::uint64_t key) const override;
    bool canKeepLayer() const override;
    // Fills, triangles and copied pictures are cut by the clip, never rasterised anew inside it.
    bool clipsCutCleanly() const override { return true; }
    // Rectangles fill the pixels between their edges, each edge placed by itself.
    bool fillsEdgeByEdge() const override { return true; }
    float pixelSize() const override;

    // Forgets every cached text texture; needed after the render device was reset, when SDL
    // may have lost the textures' contents.
    void dropTextures();
    std::size_t cachedTextCount() const;
    // Draws the kept frame straight onto the renderer's target, which must keep its pixels
    // from frame to frame (a window surface): no layer texture, no copy of it per frame.
    void keepOnTarget();
    // The window pixels drawn since the last call: false when nothing was, else `all` or the
    // separate areas drawn in.
    bool takeDrawnAreas(std::vector<SDL_Rect>& areas, bool& all);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct WindowOptions {
    engine::Vec2i canvas = engine::kDesignCanvas;
    std::string title = "Snake";
    std::string fontRegular;  // empty: kDefaultFontRegular
    std::string fontBold;     // empty: kDefaultFontBold
};

// One resizable, letterboxed window and its renderer. Only one may be open at a time.
class SdlWindow {
public:
    // Returns nullptr and a one-line explanation in `error` when no display can be used.
    static std::unique_ptr<SdlWindow> open(const WindowOptions& options, std::string& error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Appends every pending event to `in` (pass a fresh FrameInput each frame). Pointer
    // positions are in canvas pixels. Returns false once the user asked to quit.
    bool poll(engine::FrameInput& in);
    // Follows the engine's text field after each frame: SDL's text input runs while one is open,
    // and what is typed (Backspace takes the last character) comes back in `poll`'s input.
    void followTextEntry(const engine::TextEntry& entry);
    engine::Drawer& drawer();
    void present();
    // Sleeps until an event arrives or `seconds` have passed.
    void waitForEvent(double seconds) const;
    // True once after the window's picture was lost or resized, so the next frame must be
    // drawn in full even if nothing in the game changed.
    bool takeRedraw() { return std::exchange(redraw_, false); }
    // Monotonic seconds since the window was opened.
    double seconds() const;
    // Sleeps until seconds() reaches `when`, in whole milliseconds; never busy-waits.
    void waitUntil(double when) const;
    // True when present() waits for the display's refresh; otherwise pace with waitUntil.
    bool hasVsync() const { return vsync_; }
    // Seconds between the display's refreshes (a 60 Hz display where it does not say): a frame
    // presented sooner than that would never be seen.
    double refreshPeriod() const;
    engine::Vec2i canvas() const { return canvas_; }
    // The SDL window itself, for what the engine has no word for (an icon, full screen).
    SDL_Window* sdlWindow() const { return window_; }

private:
    SdlWindow() = default;
    // The layout follows the window's shape: a new canvas when it changed, told to the game.
    void followWindowShape(engine::FrameInput& in);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // Drawing into the window's own surface: presenting pushes only what was drawn.
    bool onSurface_ = false;
    std::vector<SDL_Rect> drawnAreas_;  // reused from frame to frame
    std::unique_ptr<SdlDrawer> drawer_;
    engine::Vec2i canvas_;
    bool vsync_ = false;
    bool background_ = false;
    bool redraw_ = true;
    // The game controllers plugged in, by SDL's instance id; one comes and goes at any time.
    struct Pad {
        _SDL_GameController* controller = nullptr;
        float x = 0, y = 0;  // the left stick
        engine::StickDirections stick;
    };
    std::map<std::int32_t, Pad> pads_;
    int entrySerial_ = 0;  // the engine's field being typed into, 0 for none
    std::string typed_;
    std::uint64_t startCounter_ = 0;
    double counterPeriod_ = 0;  // seconds per performance-counter tick
};

// Draws one frame into an offscreen RGBA surface of `canvas` pixels with a software renderer
// and saves it as a PNG. Needs no display. Empty font paths use the defaults above.
// A write that fails says "write failed: REASON" in `error` and leaves no PNG, and no
// cut one, under `pngPath`.
bool renderToPng(const std::function<void(engine::Drawer&)>& draw, engine::Vec2i canvas, const std::string& pngPath,
                 const std::string& fontRegular, const std::string& fontBold, std::string& error);
// The same frame, drawn the same way, as RGBA bytes row by row (`canvas.x` * 4 bytes a row),
// for a program that reads the pixels of many frames without saving each one.
bool renderToPixels(const std::function<void(engine::Drawer&)>& draw, engine::Vec2i canvas,
                    std::vector<std::uint8_t>& rgba, const std::string& fontRegular, const std::string& fontBold,
                    std::string& error);

}  // namespace platform::sdl
