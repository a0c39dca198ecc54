// The page's own field for the engine's text entry: a real <input> over the canvas where the
// field's line is drawn. A phone brings up its keyboard for it, a screen reader names it, and
// the browser does the editing (caret, selection, paste, an input method); the game hears the
// whole text at every change, and Enter or Escape as keys.
#include <emscripten.h>

#include <string>

#include "engine/engine.h"
#include "platform/web/web_platform.h"

namespace {

// clang-format off
// Styles go through the element's style object, which the page's policy allows (an inline
// style attribute it would refuse).
// The field's input is kept by the field, so that what is typed reaches the one it was opened for.
EM_JS(void, jsOpenField, (const char* label, const char* text, int maxLength, void* input), {
    var f = Module.snakeField;
    if (!f) {
        f = Module.snakeField = document.createElement('input');
        f.id = 'textField';
        f.type = 'text';
        f.autocomplete = 'off';
        f.spellcheck = false;
        f.setAttribute('autocapitalize', 'characters');
        f.setAttribute('autocorrect', 'off');
        f.setAttribute('enterkeyhint', 'done');
        var s = f.style;
        s.position = 'fixed';
        s.boxSizing = 'border-box';
        s.margin = '0';
        s.padding = '0 12px';
        s.border = '3px solid #fabb29';
        s.borderRadius = '12px';
        s.background = '#1f232e';
        s.color = '#f4f5f8';
        s.fontFamily = '"DejaVu Sans", Arial, Helvetica, sans-serif';
        s.fontWeight = 'bold';
        s.textAlign = 'center';
        s.outline = 'none';
        s.userSelect = 'text';
        s.webkitUserSelect = 'text';
        f.addEventListener('input', function () {
            var n = Module.lengthBytesUTF8(f.value) + 1, p = Module._malloc(n);
            Module.stringToUTF8(f.value, p, n);
            Module._snakeFieldTyped(Module.snakeFieldInput, p);
            Module._free(p);
        });
    }
    Module.snakeFieldInput = input;
    f.setAttribute('aria-label', UTF8ToString(label));
    f.maxLength = maxLength;
    f.value = UTF8ToString(text);
    if (!f.isConnected) document.body.appendChild(f);
    // A phone shows its keyboard for a field focused soon after a tap; where it does not, the
    // field is there to be tapped.
    f.focus({preventScroll: true});
    f.select();
});
EM_JS(void, jsPlaceField, (double x, double y, double w, double h), {
    var f = Module.snakeField;
    if (!f || !window.snakeCanvasToPage) return;
    var a = window.snakeCanvasToPage(x, y), z = window.snakeCanvasToPage(x + w, y + h);
    f.style.left = a.x + 'px';
    f.style.top = a.y + 'px';
    f.style.width = (z.x - a.x) + 'px';
    f.style.height = (z.y - a.y) + 'px';
    // The text as large as the field's height holds, as the canvas would draw it.
    f.style.fontSize = Math.max(12, Math.round((z.y - a.y) * 0.4)) + 'px';
});
EM_JS(void, jsCloseField, (), {
    var f = Module.snakeField;
    if (!f || !f.isConnected) return;
    f.blur();
    f.remove();
});
EM_JS(int, jsTypingInField, (), {
    return Module.snakeField && document.activeElement === Module.snakeField ? 1 : 0;
});
// clang-format on

}  // namespace

namespace platform::web {

void syncTextEntry(const engine::Engine& e, WebInput& input, TextEntryShown& shown) {
    const auto& entry = e.textEntry();
    const int serial = entry.open ? entry.serial : 0;
    if (serial != shown.serial) {
        if (serial != 0)
            jsOpenField(entry.label.c_str(), entry.text.c_str(), static_cast<int>(entry.maxLength), &input);
        else
            jsCloseField();
        shown = {serial, {}};
    }
    const auto& r = entry.at;
    if (serial != 0 && (r.x != shown.at.x || r.y != shown.at.y || r.w != shown.at.w || r.h != shown.at.h)) {
        jsPlaceField(r.x, r.y, r.w, r.h);
        shown.at = r;
    }
}

bool typingInField() { return jsTypingInField() != 0; }

}  // namespace platform::web

// The field's text changed.
extern "C" EMSCRIPTEN_KEEPALIVE void snakeFieldTyped(void* input, const char* text) {
    if (input) static_cast<platform::web::WebInput*>(input)->typed(text);
}
