// What the canvas cannot give assistive technology: a real, named button over each shown
// canvas button, and a polite live region for what changes.
#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/web/web_platform.h"

namespace platform::web {

namespace {

// clang-format off
// One line a button: id, name, x, y, w, h (canvas pixels), pressed (-1, 0, 1), focused.
EM_JS(void, jsSyncButtons, (const char* list), {
    if (window.snakeSyncButtons) window.snakeSyncButtons(UTF8ToString(list));
});
EM_JS(void, jsAnnounce, (const char* text), {
    if (window.snakeAnnounce) window.snakeAnnounce(UTF8ToString(text));
});
// clang-format on

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\t') c = ' ';
    return s;
}

bool same(const engine::AccessibleButton& a, const engine::AccessibleButton& b) {
    return a.id == b.id && a.name == b.name && a.rect.x == b.rect.x && a.rect.y == b.rect.y && a.rect.w == b.rect.w &&
           a.rect.h == b.rect.h && a.pressed == b.pressed && a.focused == b.focused;
}

}  // namespace

void syncAccessibility(const engine::Engine& e, AccessibleShown& shown) {
    // Compared before they are written out: most frames change none of them.
    auto buttons = engine::accessibleButtons(e);
    if (!shown.sent || !std::equal(buttons.begin(), buttons.end(), shown.buttons.begin(), shown.buttons.end(), same)) {
        std::string list;
        for (const auto& b : buttons) {
            list += oneLine(b.id) + '\t' + oneLine(b.name) + '\t' + std::to_string(b.rect.x) + '\t' +
                    std::to_string(b.rect.y) + '\t' + std::to_string(b.rect.w) + '\t' + std::to_string(b.rect.h) +
                    '\t' + std::to_string(b.pressed) + '\t' + (b.focused ? "1" : "0") + '\n';
        }
        jsSyncButtons(list.c_str());
        shown.buttons = std::move(buttons);
        shown.sent = true;
    }
    if (!e.announced().empty()) {
        std::string text;
        for (const auto& line : e.announced()) text += (text.empty() ? "" : ". ") + line;
        jsAnnounce(text.c_str());
    }
}

}  // namespace platform::web
