// WebInput: emscripten's HTML5 events turned into the engine's FrameInput.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "platform/web/web_platform.h"

namespace platform::web {

namespace {

using engine::Key;
using engine::Lifecycle;
using Type = engine::PointerEvent::Type;

// Pointer positions come as client coordinates and the canvas sits inside the safe-area
// padding, so its own corner is subtracted first.
// clang-format off
EM_JS(double, jsCanvasLeft, (), { return Module.canvas.getBoundingClientRect().left; });
EM_JS(double, jsCanvasTop, (), { return Module.canvas.getBoundingClientRect().top; });
// clang-format on

// Every connected pad in the browser's standard layout, its buttons folded into one mask in
// the order of PadButton (d-pad 12-15, A 0, B 1, Start 9), and its left stick's axes into
// `axes`, the one pushed furthest each way. The pads are asked for once a frame. Whatever the
// browser answers (a throw, no list, a pad without buttons or axes, values that are no numbers)
// counts as no pad rather than stopping the page, and is said once in the console; an empty
// place in the list is what browsers answer for an unplugged pad, and says nothing.
// clang-format off
EM_JS(int, jsPadButtons, (float* axes), {
    var order = [12, 13, 14, 15, 0, 1, 9];
    var mask = 0, best = [0, 0], odd = null;
    // A browser tells of a pad when one is first used; until then nothing is asked each frame.
    if (!Module.snakePadListening) {
        Module.snakePadListening = true;
        addEventListener('gamepadconnected', function() { Module.snakePadHeard = true; });
    }
    if (!Module.snakePadHeard) {
        HEAPF32[axes >> 2] = 0;
        HEAPF32[(axes >> 2) + 1] = 0;
        return 0;
    }
    try {
        var pads = typeof navigator.getGamepads === 'function' ? navigator.getGamepads() : [];
        if (!pads || typeof pads.length !== 'number') {
            if (pads !== null && pads !== undefined) odd = 'an answer that is no list';
            pads = [];
        }
        for (var i = 0; i < pads.length; ++i) {
            var p = pads[i];
            if (!p || !p.connected) continue;
            var buttons = p.buttons, stick = p.axes;
            if (!buttons || typeof buttons.length !== 'number' || !stick || typeof stick.length !== 'number') {
                odd = 'a pad without buttons or axes';
                continue;
            }
            for (var b = 0; b < order.length; ++b) {
                var button = buttons[order[b]];
                if (button && button.pressed === true) mask |= 1 << b;
            }
            for (var a = 0; a < 2 && a < stick.length; ++a) {
                var v = stick[a];
                if (typeof v === 'number' && isFinite(v) && Math.abs(v) > Math.abs(best[a]))
                    best[a] = Math.max(-1, Math.min(1, v));
            }
        }
    } catch (e) {
        odd = 'an error: ' + e;
        mask = 0;
        best = [0, 0];
    }
    if (odd && !Module.snakePadWarned) {
        Module.snakePadWarned = true;
        console.warn('gamepads: the browser gave ' + odd + '; such pads are left out');
    }
    HEAPF32[axes >> 2] = best[0];
    HEAPF32[(axes >> 2) + 1] = best[1];
    return mask;
});
// clang-format on

WebInput& self(void* user) { return *static_cast<WebInput*>(user); }

EM_BOOL onKey(int, const EmscriptenKeyboardEvent* e, void* user) {
    const engine::KeyName* found = engine::findKey(
        [e](const engine::KeyName& k) {
            return std::strcmp(e->key, k.web) == 0 || (k.webOther && std::strcmp(e->key, k.webOther) == 0);
        },
        e->shiftKey != 0);
    // Other keys keep their browser meaning (reload, developer tools, tabbing).
    if (!found) return EM_FALSE;
    const Key key = found->key;
    // In the text field a space or an arrow is the field's; Enter and Escape close it.
    if (typingInField() && key != Key::Enter && key != Key::Escape) return EM_FALSE;
    // A held key repeats; the game wants one press per press, as natively.
    if (!e->repeat) self(user).key(key);
    // The arrows would otherwise scroll the page.
    return EM_TRUE;
}

// Touch ids are small and reused per gesture; pointer 0 is the mouse, so fingers count from 1.
int touchId(long identifier) { return static_cast<int>(static_cast<unsigned long>(identifier) & 0x3fffffffu) + 1; }

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    const Type t = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? Type::Down
                   : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? Type::Move
                                                        : Type::Up;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& p = e->touches[i];
        if (!p.isChanged) continue;
        self(user).pointer(t, touchId(p.identifier), static_cast<double>(p.clientX), static_cast<double>(p.clientY));
    }
    // Taking the touch stops scrolling, pull-to-refresh, double-tap zoom, the long-press menu
    // and the mouse events a browser would otherwise make up from the touch. A cancel cannot
    // be taken (it is not cancelable), and asking to costs a console error each time.
    return type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? EM_FALSE : EM_TRUE;
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        if (!(e->buttons & 1)) return EM_FALSE;
        self(user).pointer(Type::Move, 0, e->clientX, e->clientY);
        return EM_TRUE;
    }
    if (e->button != 0) return EM_FALSE;
    self(user).pointer(type == EMSCRIPTEN_EVENT_MOUSEDOWN ? Type::Down : Type::Up, 0, e->clientX, e->clientY);
    return EM_TRUE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    WebInput& in = self(user);
    if (e->hidden && !in.hidden) {
        in.hidden = true;
        in.lifecycle(Lifecycle::Background);
    } else if (!e->hidden && in.hidden) {
        in.hidden = false;
        in.lifecycle(Lifecycle::Foreground);
    }
    return EM_FALSE;
}

EM_BOOL onFocus(int type, const EmscriptenFocusEvent* e, void* user) {
    // Heard in the capture phase, the page's own buttons (those a screen reader uses) lose and
    // gain focus too; only the window's own focus is the player leaving or coming back.
    if (e && e->nodeName[0] != '\0') return EM_FALSE;
    self(user).lifecycle(type == EMSCRIPTEN_EVENT_BLUR ? Lifecycle::FocusLost : Lifecycle::FocusGained);
    return EM_FALSE;
}

}  // namespace

WebInput::WebInput(engine::Vec2i canvas) : canvas_(canvas) {}

void WebInput::install() {
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, this, EM_TRUE, onKey);
    emscripten_set_touchstart_callback("#canvas", this, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback("#canvas", this, EM_TRUE, onTouch);
    emscripten_set_touchend_callback("#canvas", this, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback("#canvas", this, EM_TRUE, onTouch);
    // Moves and releases are heard on the whole window, so a drag that leaves the canvas
    // still lets go of the joystick.
    emscripten_set_mousedown_callback("#canvas", this, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback(window, this, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(window, this, EM_TRUE, onMouse);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, onVisibility);
    emscripten_set_blur_callback(window, this, EM_TRUE, onFocus);
    emscripten_set_focus_callback(window, this, EM_TRUE, onFocus);
}

void WebInput::pointer(engine::PointerEvent::Type type, int id, double clientX, double clientY) {
    const Letterbox box = currentLetterbox(canvas_);
    const engine::Vec2f at = box.toCanvas(clientX - jsCanvasLeft(), clientY - jsCanvasTop());
    pending_.pointers.push_back({type, id, at.x, at.y});
    wakeLoop();
}

void WebInput::tapAt(engine::Vec2f at) {
    pending_.pointers.push_back({Type::Down, 0, at.x, at.y});
    pending_.pointers.push_back({Type::Up, 0, at.x, at.y});
    wakeLoop();
}

void WebInput::lifecycle(engine::Lifecycle ev) {
    pending_.lifecycle.push_back(ev);
    wakeLoop();
    const bool leaving = ev == Lifecycle::Background || ev == Lifecycle::FocusLost;
    if (leaving && onLeave) onLeave();
    if (ev == Lifecycle::Foreground && onReturn) onReturn();
}

void WebInput::pollGamepads(engine::FrameInput& in) {
    // The Gamepad API is polled: a button counts once, in the frame it went down.
    float axes[2] = {0, 0};
    const int held = jsPadButtons(axes);
    for (int b = 0; b < static_cast<int>(engine::PadButton::Count); ++b)
        if ((held & (1 << b)) && !(padButtonsHeld_ & (1 << b))) in.pad.push_back(static_cast<engine::PadButton>(b));
    padButtonsHeld_ = held;
    engine::PadButton way;
    if (stick_.feed(axes[0], axes[1], way)) in.pad.push_back(way);
}

engine::FrameInput WebInput::take() {
    engine::FrameInput out = std::move(pending_);
    pending_ = engine::FrameInput{};
    pollGamepads(out);
    return out;
}

}  // namespace platform::web
