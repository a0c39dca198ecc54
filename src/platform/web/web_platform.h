// The browser backend: a Canvas 2D drawer, HTML5 input events, localStorage settings and
// the requestAnimationFrame loop. Only this folder talks to the page; the engine and the game
// never see emscripten.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/drawer.h"
#include "engine/focus.h"
#include "engine/input.h"
#include "engine/store.h"
#include "engine/types.h"

namespace engine {
class Engine;
}

namespace platform::web {

// Where the fixed logical canvas sits inside the page's canvas element: as large as fits,
// centred, keeping its proportions. Sizes are CSS pixels; the element's backing store holds
// `pixelRatio` device pixels per CSS pixel so that drawing is sharp on high-DPI screens.
struct Letterbox {
    engine::Vec2i canvas = engine::kDesignCanvas;
    double cssWidth = engine::kDesignCanvas.x;
    double cssHeight = engine::kDesignCanvas.y;
    double pixelRatio = 1;

    double scale() const {
        if (canvas.x <= 0 || canvas.y <= 0) return 1;
        const double s = std::min(cssWidth / canvas.x, cssHeight / canvas.y);
        return s > 0 ? s : 1;
    }
    double offsetX() const { return (cssWidth - canvas.x * scale()) / 2; }
    double offsetY() const { return (cssHeight - canvas.y * scale()) / 2; }
    int backingWidth() const { return std::max(1, static_cast<int>(cssWidth * pixelRatio + 0.5)); }
    int backingHeight() const { return std::max(1, static_cast<int>(cssHeight * pixelRatio + 0.5)); }

    // Element CSS pixels to canvas pixels, and back.
    engine::Vec2f toCanvas(double cssX, double cssY) const {
        return {static_cast<float>((cssX - offsetX()) / scale()), static_cast<float>((cssY - offsetY()) / scale())};
    }
    double toCssX(double canvasX) const { return offsetX() + canvasX * scale(); }
    double toCssY(double canvasY) const { return offsetY() + canvasY * scale(); }
};

// How many times the window changed size since the page opened (a phone turned, a page
// zoomed): what is measured of the page's layout stays true until this changes.
long windowResizes();
// The letterbox of the page's canvas element as it is laid out right now.
Letterbox currentLetterbox(engine::Vec2i canvas);

// Draws the engine's primitives on the page's canvas with the Canvas 2D API. The canvas keeps
// its pixels from frame to frame, so a frame is drawn only where it changed. `offPage` draws on
// a canvas of its own that the page does not show instead.
class CanvasDrawer : public engine::Drawer, public engine::LayerKeeper {
public:
    explicit CanvasDrawer(engine::Vec2i canvas, bool offPage = false) : canvas_(canvas), id_(offPage ? 1 : 0) {}
    void setCanvas(engine::Vec2i canvas) { canvas_ = canvas; }
    // Matches the backing store to the element's size and the screen's pixel ratio (a phone
    // turned, a window resized, a page zoomed) and sets the letterbox transform. True when
    // the size or the transform changed, which leaves the canvas to be drawn in full.
    bool beginFrame();
    // Hands the calls gathered since the last flush to the page; the kept layer's end and the
    // next frame's beginning flush too.
    void flush();

    void clear(engine::Color color) override;
    void fillRect(engine::Rect rect, engine::Color color) override;
    void fillCircle(engine::Vec2f centre, float radius, engine::Color color) override;
    void fillTriangle(engine::Vec2f a, engine::Vec2f b, engine::Vec2f c, engine::Color color) override;
    void drawText(std::string_view text, engine::Vec2f at, float size, engine::Color color, engine::Align align,
                  bool bold) override;
    void setClip(const engine::Rect* rect) override;
    float textWidth(std::string_view text, float size, bool bold) override;
    // The whole frame is kept on the canvas itself: nothing to begin, and its key to note.
    engine::LayerKeeper* layerKeeper() override { return this; }
    bool canKeepLayer() const override { return true; }
    // The canvas maps a rectangle's corners, so each edge lands where it alone says.
    bool fillsEdgeByEdge() const override { return true; }
    bool keepsLayer(std::uint64_t key) const override;
    void endLayer(std::uint64_t key) override;
    float pixelSize() const override;

private:
    // A clip in backing pixels, or none.
    struct Clip {
        bool on = false;
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Clip&) const = default;
    };
    static constexpr std::size_t kNone = ~std::size_t{0};
    static constexpr std::size_t kClipWords = 6;
    void put(std::initializer_list<std::uint32_t> words);

    engine::Vec2i canvas_;
    int id_;
    std::vector<std::uint32_t> ops_;  // the calls not yet handed to the page
    std::string texts_;               // their texts, each NUL-ended
    Clip clip_, clipBefore_;          // the clip the gathered calls leave, and the one before it
    std::size_t lastClipAt_ = kNone;  // where the last call gathered starts, when it is a clip
    std::uint64_t layerKey_ = 0;
    int backingW_ = 0;
    int backingH_ = 0;
    double transform_[3] = {0, 0, 0};
    std::string text_;  // reused so each measured line does not allocate
    std::unordered_map<std::string, float> widths_;
    Letterbox box_;
    long measuredAt_ = 0;
};

// Something happened (an input, a new window size): a sleeping loop runs its next frame now.
void wakeLoop();

// Keyboard, touch, mouse and page lifecycle events, gathered between frames; each wakes the
// page's loop if it sleeps.
class WebInput {
public:
    explicit WebInput(engine::Vec2i canvas);
    void setCanvas(engine::Vec2i canvas) { canvas_ = canvas; }
    // Registers the page's event handlers; call once.
    void install();
    // Everything that arrived since the last call.
    engine::FrameInput take();
    // Called at once when the page is hidden or loses focus, because a hidden page gets no
    // more animation frames: the game must hear of it now, not when the player returns.
    std::function<void()> onLeave;
    // Called when the page becomes visible again, so the clock can forget the hidden time.
    std::function<void()> onReturn;

    // Used by the event callbacks.
    void key(engine::Key k) {
        pending_.press(k);
        wakeLoop();
    }
    // A screen reader pressed or moved to the DOM button standing for this canvas button.
    void pressNamed(const std::string& name) {
        pending_.presses.push_back(name);
        wakeLoop();
    }
    void focusNamed(const std::string& name) {
        pending_.focusOn = name;
        wakeLoop();
    }
    // The page's text field now reads `text`.
    void typed(std::string text) {
        pending_.typed = std::move(text);
        wakeLoop();
    }
    // A press at a canvas point, as a finger's tap (the advertisement's close control).
    void tapAt(engine::Vec2f at);
    void pointer(engine::PointerEvent::Type type, int id, double clientX, double clientY);
    void lifecycle(engine::Lifecycle ev);
    bool hidden = false;

private:
    // Reads the gamepads the page sees (one plugged in mid-game among them) into `in`.
    void pollGamepads(engine::FrameInput& in);

    engine::Vec2i canvas_;
    engine::FrameInput pending_;
    int padButtonsHeld_ = 0;  // bit n: PadButton n held at the last poll
    engine::StickDirections stick_;
};

// Settings in the page's localStorage, each value under "snake.KEY" as a decimal string and
// each text as itself. Every tab of the game shares them: a tab follows what another writes (the
// `storage` event), and a best it writes is checked against the stored one first, keeping the
// better (`merge`); a switch written is the newest, and wins. A browser that refuses storage (private mode, storage
// turned off) leaves the values in memory only; one that refuses only writes (a full quota) still gives back what is
// stored, and keeps what changes in memory. Either way the game plays on and the log says so once.
class LocalStorageStore : public engine::Store {
public:
    using Logger = std::function<void(const std::string&)>;
    explicit LocalStorageStore(Logger log, Accept accept = nullptr, TextRule text = {}, MergeRule merge = {});
    using Store::get;
    std::optional<std::int32_t> get(const std::string& key) const override;
    void set(const std::string& key, std::int32_t value) override;
    std::optional<std::string> getText(const std::string& key) const override;
    void setText(const std::string& key, const std::string& text) override;
    bool persistent() const { return writable_; }

private:
    // Forgets what another tab changed since the last look, so that it is read afresh.
    void followOtherTabs() const;
    // Drops what this tab holds of `key`, which is then read again from the storage.
    void forget(const std::string& key) const;
    // What the storage holds under `key` right now, read quietly and kept nowhere; a text the game
    // would not store is nothing, with the reason in `why`.
    std::optional<std::string> storedText(const std::string& key, std::string& why) const;
    std::optional<std::int32_t> storedNumber(const std::string& key) const;
    void writeNumber(const std::string& key, std::int32_t value) const;
    void writeText(const std::string& key, const std::string& text) const;
    void writeRefused() const;
    Logger log_;
    Accept accept_;
    TextRule text_;
    MergeRule merge_;
    bool readable_ = true;
    // Raised by the page when another tab wrote the storage; the store lives as long as the page.
    mutable int otherTabsWrote_ = 0;
    mutable bool writable_ = true;
    mutable std::map<std::string, std::int32_t> values_;
    mutable std::map<std::string, std::string> texts_;
    mutable std::set<std::string> refused_;  // stored values the game never writes, logged once
    mutable std::set<std::string> absent_;   // keys found holding nothing
};

// A query parameter of the page's address, or nullopt when absent.
std::optional<std::string> queryParam(const std::string& name);
// Resumes the audio context that emscripten's OpenAL made as soon as the player first taps,
// clicks or presses a key: browsers only let sound start from such a gesture.
void installAudioUnlock();
// Tells the page that a frame has been drawn (the first one hides the loading text and is
// the mark the start-up benchmark measures, once it is on the canvas).
void markFrameDrawn();
// Ends the page's frame: the drawing calls of every drawer go to the drawing worker in one
// message (nothing to do where the page draws for itself).
void presentFrame();
// Compares the page's canvas with the off-page one pixel for pixel and keeps the count on the
// page as window.snakeDrawCheck: frames compared, frames that differed, the first of them with
// the box its differences lie in (backing pixels), a picture of both there and the `areas` the
// frame was redrawn in, and the most pixels that differed in one frame.
void compareWithFullDrawing(const std::vector<engine::Rect>& areas);
// Shows a message in place of the game when it cannot start.
void showFatal(const std::string& message);
// A passing message over the game, for what the player should know but need not act on.
void notice(const std::string& message);
// The replay code of the page's #r= fragment, read once: the fragment is cleared after.
std::optional<std::string> takeReplayFragment();
// A scene file's text, which the page fetches (the build has no file system), or nothing where
// the build has no such file.
std::optional<std::string> sceneFileText(const std::filesystem::path& file);
// What sharing a run's link did: the share sheet took it, or it went to the clipboard, whose write
// settles later (takeCopyOutcome), with its QR code.
struct ShareAnswer {
    bool sheet = true;
    bool copying = false;  // the clipboard write has begun; false: there is no clipboard to write to
    int qrSize = 0;        // modules a side, 0 when there is no code (the encoder not there yet)
    std::string qrModules;
    bool qrTooLong = false;  // the link is longer than any QR code holds
};
ShareAnswer share(const std::string& line, const std::string& code);
// Whether the last clipboard write succeeded, once it has settled; asked again, nothing.
std::optional<bool> takeCopyOutcome();
// The last shared link in a box the player can select it in, over `where` (canvas pixels), and
// away again.
void showShareLink(engine::Rect where);
void hideShareLink();
// A short buzz, where the browser offers the Vibration API.
void vibrate(int milliseconds);
// The canvas buttons the page's DOM buttons were last made for.
struct AccessibleShown {
    std::vector<engine::AccessibleButton> buttons;
    bool sent = false;
};
// Keeps the page's DOM buttons in step with the shown canvas buttons (only when they changed)
// and hands the frame's announcements to the live region.
void syncAccessibility(const engine::Engine& e, AccessibleShown& shown);
// The text field the page shows: the entry it was opened for (0: none) and where it stands.
struct TextEntryShown {
    int serial = 0;
    engine::Rect at;
};
// Shows, places and takes away the page's text field as the engine's text entry asks; what is
// typed in it comes back through `input`.
void syncTextEntry(const engine::Engine& e, WebInput& input, TextEntryShown& shown);
// Whether the player is typing in that field now: its keys are the browser's, but for Enter and
// Escape, which the game hears too.
bool typingInField();
// Whether the page's prefers-reduced-motion media query says "reduce".
bool prefersReducedMotion();
// Runs `frame(dt)` on animation frames, with dt the seconds since the previous one, never more
// than `maxStep` unless the loop slept longer: `frame` answers how long it can wait for the
// next one, and a wait longer than a display frame is slept (until it is over, an input wakes
// the loop, or at most 10 s). Returns at once; the page's frames go on.
void runMainLoop(std::function<double(double)> frame, double maxStep);
// Makes the next frame's dt start from now (the page was hidden meanwhile).
void restartFrameClock();

}  // namespace platform::web
