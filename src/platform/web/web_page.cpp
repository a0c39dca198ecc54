// The page around the game: its address, the frame loop, audio unlocking, start-up marks.
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/web/web_platform.h"

namespace platform::web {

namespace {

// clang-format off
EM_JS(char*, jsQueryParam, (const char* name), {
    var value = new URLSearchParams(window.location.search).get(UTF8ToString(name));
    if (value === null) return 0;
    var size = lengthBytesUTF8(value) + 1;
    var p = _malloc(size);
    stringToUTF8(value, p, size);
    return p;
});
// clang-format on

// Browsers start an audio context suspended until a gesture. Emscripten resumes it on the
// first touchstart, which mobile browsers do not count as a gesture, and then stops trying;
// so every release of a tap, click or key tries again until the context runs.
// clang-format off
EM_JS(void, jsInstallAudioUnlock, (), {
    var context = function() {
        return (typeof AL !== 'undefined' && AL.currentCtx) ? AL.currentCtx.audioCtx : null;
    };
    var events = ['touchend', 'mouseup', 'click', 'keydown'];
    var unlock = function() {
        // The game opens its audio at the first gesture, so that the context is made, and
        // can be resumed, inside one.
        if (!context() && Module._snakeOpenAudio) Module._snakeOpenAudio();
        var ac = context();
        if (!ac) return;
        if (ac.state === 'running') {
            events.forEach(function(e) { document.removeEventListener(e, unlock, true); });
            // clang-format on
            return;
        }
        ac.resume();
    };
    events.forEach(function(e) { document.addEventListener(e, unlock, true); });
    window.snakeAudioState = function() {
        var ac = context();
        return ac ? ac.state : 'none';
    };
});

// The first frame counts once it is on the canvas, which a drawing worker may take a moment
// more for.
// clang-format off
EM_JS(void, jsFrameDrawn, (), {
    if (Module.snakeFirstFrameAsked) return;
    Module.snakeFirstFrameAsked = true;
    snakeDrawing.whenDrawn().then(function() {
        window.snakeFirstFrameAt = performance.now();
        if (window.snakeOnFirstFrame) window.snakeOnFirstFrame();
    });
});

// The comparison runs where the two canvases are (web/draw.js).
EM_JS(void, jsCompareCanvases, (const float* areas, int count), {
    snakeDrawing.compare(HEAPF32.slice(areas >> 2, (areas >> 2) + 4 * count));
});

// Asked each frame: the answer is kept, and the query tells when it changes.
EM_JS(int, jsPrefersReducedMotion, (), {
    if (!window.matchMedia) return 0;
    if (!Module.reducedMotionQuery) {
        var q = Module.reducedMotionQuery = window.matchMedia('(prefers-reduced-motion: reduce)');
        Module.reducedMotion = q.matches;
        var heard = function() { Module.reducedMotion = q.matches; };
        if (q.addEventListener) q.addEventListener('change', heard);
        else if (q.addListener) q.addListener(heard);
    }
    return Module.reducedMotion ? 1 : 0;
});

EM_JS(void, jsVibrate, (int ms), {
    if (navigator.vibrate) navigator.vibrate(ms);
});
// clang-format on

EM_JS(void, jsShowFatal, (const char* message), {
    if (window.snakeShowFatal) window.snakeShowFatal(UTF8ToString(message));
});

// clang-format off
EM_JS(void, jsNotice, (const char* message), {
    if (window.snakeNotice) window.snakeNotice(UTF8ToString(message));
});

// The code of a shared run, from the fragment (#r=CODE), which is then cleared from the address
// bar: a reload or a bookmark opens the game itself.
EM_JS(char*, jsTakeReplayFragment, (), {
    var hash = window.location.hash;
    if (hash.indexOf("#r=") !== 0) return 0;
    history.replaceState(null, "", window.location.pathname + window.location.search);
    var value = hash.substring(3);
    var size = lengthBytesUTF8(value) + 1;
    var p = _malloc(size);
    stringToUTF8(value, p, size);
    return p;
});

// The phone's share sheet where there is one ("sheet"); otherwise the link goes to the clipboard
// and the answer says how that stands ("copying": the asynchronous write has begun; "failed":
// there is no clipboard to write to), then, after a bar, the QR code's modules ("SIZE:0101..."),
// "long" for a link no QR code holds, or nothing while the encoder is not there yet. The write's
// outcome comes later, through snakeShareCopied.
EM_JS(char*, jsShare, (const char* line, const char* code), {
    var url = window.location.origin + window.location.pathname + "#r=" + UTF8ToString(code);
    var text = UTF8ToString(line);
    var answer = "sheet";
    if (navigator.share) {
        navigator.share({ title: "Snake", text: text, url: url }).catch(function() {});
    } else {
        Module.snakeSharedLink = url;
        // Each share counts alone: a slow write of an earlier one must not speak for this one.
        var ticket = Module.snakeShareTicket = (Module.snakeShareTicket || 0) + 1;
        var settled = function(ok) {
            if (ticket === Module.snakeShareTicket) Module._snakeShareCopied(ok ? 1 : 0);
        };
        answer = "failed";
        try {
            if (navigator.clipboard && navigator.clipboard.writeText) {
                Promise.resolve(navigator.clipboard.writeText(url)).then(function() { settled(true); },
                                                                          function() { settled(false); });
                answer = "copying";
            }
        } catch (e) {
            answer = "failed";
        }
        answer += "|" + (window.snakeQrModules ? window.snakeQrModules(url) : "");
    }
    var size = lengthBytesUTF8(answer) + 1;
    var p = _malloc(size);
    stringToUTF8(answer, p, size);
    return p;
});

// The shared link where the player can select it (a long press on a phone), over the canvas
// rectangle given in canvas pixels; one at a time.
EM_JS(void, jsShowShareLink, (float x, float y, float w, float h), {
    var box = document.getElementById("shareLink");
    if (!box) {
        box = document.createElement("textarea");
        box.id = "shareLink";
        box.readOnly = true;
        box.setAttribute("aria-label", "The replay link");
        var s = box.style;
        s.position = "fixed";
        s.margin = "0";
        s.padding = "2px 6px";
        s.boxSizing = "border-box";
        s.resize = "none";
        s.border = "1px solid #5a6070";
        s.borderRadius = "6px";
        s.background = "#12141c";
        s.color = "#f4f5f8";
        s.font = "12px 'DejaVu Sans', Arial, sans-serif";
        s.whiteSpace = "nowrap";
        s.userSelect = s.webkitUserSelect = "text";
        s.webkitTouchCallout = "default";
        document.body.appendChild(box);
    }
    var a = window.snakeCanvasToPage(x, y), z = window.snakeCanvasToPage(x + w, y + h);
    box.style.left = a.x + "px";
    box.style.top = a.y + "px";
    box.style.width = z.x - a.x + "px";
    box.style.height = z.y - a.y + "px";
    box.value = Module.snakeSharedLink || "";
});

EM_JS(void, jsHideShareLink, (), {
    var box = document.getElementById("shareLink");
    if (box) box.remove();
});
// clang-format on

// The page's loop runs on animation frames while the picture changes, and otherwise sleeps until
// something falls due or the player does something, as the window's loop does: a still screen
// costs the page nothing.
struct Loop {
    std::function<double(double)> frame;
    double maxStep = 0.1;
    double last = -1;
    double slept = 0;         // the sleep the loop chose before this frame (seconds)
    bool frameAsked = false;  // an animation frame is asked for
    long timer = 0;           // the sleep's wake-up, while sleeping
};

// The loop is made once and kept by the page, where the calls that wake it find it.
// clang-format off
EM_JS(void, jsKeepLoop, (void* loop), { Module.snakeLoop = loop; });
EM_JS(void*, jsKeptLoop, (), { return Module.snakeLoop || 0; });

// The clipboard write's outcome, not yet taken: 1 copied, 0 refused, -1 none.
EM_JS(void, jsSetCopied, (int copied), { Module.snakeCopied = copied; });
EM_JS(int, jsTakeCopied, (), {
    var copied = Module.snakeCopied === undefined ? -1 : Module.snakeCopied;
    Module.snakeCopied = -1;
    return copied;
});
// clang-format on

Loop* keptLoop() { return static_cast<Loop*>(jsKeptLoop()); }

// A gamepad is polled, not heard: while one is connected the loop keeps to the animation frames.
// clang-format off
EM_JS(int, jsPadConnected, (), {
    if (!Module.snakePadHeard || !navigator.getGamepads) return 0;
    var pads = navigator.getGamepads();
    for (var i = 0; pads && i < pads.length; ++i) if (pads[i] && pads[i].connected) return 1;
    // Every pad is gone: none is asked for again until one is plugged in.
    Module.snakePadHeard = false;
    return 0;
});
// clang-format on

void tick(Loop& loop);
EM_BOOL onAnimationFrame(double, void* data) {
    auto& loop = *static_cast<Loop*>(data);
    loop.frameAsked = false;
    tick(loop);
    return EM_FALSE;
}

void askFrame(Loop& loop) {
    if (loop.timer) {
        emscripten_clear_timeout(loop.timer);
        loop.timer = 0;
    }
    if (loop.frameAsked) return;
    loop.frameAsked = true;
    emscripten_request_animation_frame(onAnimationFrame, &loop);
}

void onWake(void* data) {
    auto& loop = *static_cast<Loop*>(data);
    loop.timer = 0;
    askFrame(loop);
}

// The longest sleep: nothing is lost by waking now and then to ask again.
constexpr double kLongestSleep = 10;

void tick(Loop& loop) {
    const double now = emscripten_get_now() / 1000.0;
    // A tab in the background gets no frames; the time it missed must not reach the game. A sleep
    // the loop chose itself is real time that passed, and counts in full.
    const double longest = std::max(loop.maxStep, loop.slept + 0.05);
    const double dt = loop.last < 0 ? 0 : std::clamp(now - loop.last, 0.0, longest);
    loop.last = now;
    loop.slept = 0;
    const double wait = loop.frame(dt);
    // A wait shorter than a display frame is the next display frame.
    if (wait < 1.0 / 60 || jsPadConnected()) {
        askFrame(loop);
        return;
    }
    loop.slept = std::min(wait, kLongestSleep);
    loop.timer = emscripten_set_timeout(onWake, loop.slept * 1000, &loop);
}

}  // namespace

std::optional<std::string> queryParam(const std::string& name) {
    char* p = jsQueryParam(name.c_str());
    if (!p) return std::nullopt;
    std::string value(p);
    std::free(p);
    return value;
}

void installAudioUnlock() { jsInstallAudioUnlock(); }

void markFrameDrawn() { jsFrameDrawn(); }

void compareWithFullDrawing(const std::vector<engine::Rect>& areas) {
    jsCompareCanvases(reinterpret_cast<const float*>(areas.data()), static_cast<int>(areas.size()));
}

void showFatal(const std::string& message) { jsShowFatal(message.c_str()); }

void notice(const std::string& message) { jsNotice(message.c_str()); }

// clang-format off
EM_JS(char*, jsSceneFileText, (const char* path), {
    var text = window.snakeSceneText ? window.snakeSceneText(UTF8ToString(path)) : null;
    if (text === null) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});
// clang-format on

std::optional<std::string> sceneFileText(const std::filesystem::path& file) {
    char* p = jsSceneFileText(file.string().c_str());
    if (!p) return std::nullopt;
    std::string text(p);
    std::free(p);
    return text;
}

std::optional<std::string> takeReplayFragment() {
    char* p = jsTakeReplayFragment();
    if (!p) return std::nullopt;
    std::string value(p);
    std::free(p);
    return value;
}

ShareAnswer share(const std::string& line, const std::string& code) {
    jsTakeCopied();
    char* p = jsShare(line.c_str(), code.c_str());
    const std::string answer(p);
    std::free(p);
    ShareAnswer a;
    if (answer == "sheet") return a;
    a.sheet = false;
    const auto bar = answer.find('|');
    a.copying = answer.compare(0, bar, "copying") == 0;
    const std::string qr = bar == std::string::npos ? std::string() : answer.substr(bar + 1);
    a.qrTooLong = qr == "long";
    if (const auto colon = qr.find(':'); colon != std::string::npos) {
        a.qrSize = std::atoi(qr.substr(0, colon).c_str());
        a.qrModules = qr.substr(colon + 1);
    }
    return a;
}

std::optional<bool> takeCopyOutcome() {
    const int copied = jsTakeCopied();
    if (copied < 0) return std::nullopt;
    return copied == 1;
}

void showShareLink(engine::Rect where) { jsShowShareLink(where.x, where.y, where.w, where.h); }

void hideShareLink() { jsHideShareLink(); }

void vibrate(int milliseconds) { jsVibrate(milliseconds); }

bool prefersReducedMotion() { return jsPrefersReducedMotion() != 0; }

void restartFrameClock() {
    if (auto* loop = keptLoop()) loop->last = -1;
}

void wakeLoop() {
    if (auto* loop = keptLoop(); loop && loop->timer) askFrame(*loop);
}

void runMainLoop(std::function<double(double)> frame, double maxStep) {
    // Made once and never freed: the page keeps it for as long as it is open.
    auto* loop = new Loop;
    loop->frame = std::move(frame);
    loop->maxStep = maxStep;
    jsKeepLoop(loop);
    // A pad plugged in while the loop sleeps is polled from its next frame on.
    emscripten_set_gamepadconnected_callback(nullptr, EM_FALSE, [](int, const EmscriptenGamepadEvent*, void*) {
        wakeLoop();
        return EM_FALSE;
    });
    askFrame(*loop);
}

}  // namespace platform::web

// The page's clipboard write of a shared link has settled: the share panel's note says so in the
// next frame, even on a still card whose loop sleeps.
extern "C" EMSCRIPTEN_KEEPALIVE void snakeShareCopied(int copied) {
    platform::web::jsSetCopied(copied != 0 ? 1 : 0);
    platform::web::wakeLoop();
}
