// LocalStorageStore: the settings in the page's localStorage, with an in-memory fallback.
#include <emscripten.h>

#include <cstdlib>
#include <vector>

#include "platform/web/web_platform.h"

namespace platform::web {

namespace {

// Merely touching `localStorage` throws in some private modes, so every access is guarded.
// Reading is all this asks: a full quota, or a browser that refuses only writes, still gives
// the stored bests back.
// clang-format off
EM_JS(int, jsStorageReadable, (), {
    try {
        window.localStorage.getItem('snake.__probe__');
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// Returns 1 and the value through `out` when the key holds a 32-bit integer.
// clang-format off
EM_JS(int, jsStorageGet, (const char* key, int* out), {
    try {
        var text = window.localStorage.getItem('snake.' + UTF8ToString(key));
        if (text === null) return 0;
        var n = Number(text);
        // Only what this store wrote counts: a decimal 32-bit integer.
        if (!Number.isInteger(n) || String(n) !== text || n < -2147483648 || n > 2147483647) return 0;
        HEAP32[out >> 2] = n;
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// The length in UTF-8 bytes of the text under the key, or -1 when there is none.
// clang-format off
EM_JS(int, jsStorageTextBytes, (const char* key), {
    try {
        var text = window.localStorage.getItem('snake.' + UTF8ToString(key));
        return text === null ? -1 : lengthBytesUTF8(text);
    } catch (e) {
        return -1;
    }
});
// clang-format on

// Copies the text under the key into `out` (room for `size` bytes with the terminating zero).
// clang-format off
EM_JS(int, jsStorageGetText, (const char* key, char* out, int size), {
    try {
        var text = window.localStorage.getItem('snake.' + UTF8ToString(key));
        if (text === null) return 0;
        stringToUTF8(text, out, size);
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// clang-format off
EM_JS(int, jsStorageSetText, (const char* key, const char* text), {
    try {
        window.localStorage.setItem('snake.' + UTF8ToString(key), UTF8ToString(text));
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// clang-format off
EM_JS(int, jsStorageSet, (const char* key, int value), {
    try {
        window.localStorage.setItem('snake.' + UTF8ToString(key), String(value));
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// Another tab of the game writes the same storage: the browser tells every other tab with a
// `storage` event, whose keys are gathered here until the store next looks (`*`: all of them,
// the storage was cleared), and the store's flag raised so that looking costs nothing when none
// came.
// clang-format off
EM_JS(void, jsListenToOtherTabs, (int* flag), {
    Module.snakeStorageChanged = [];
    try {
        window.addEventListener('storage', function(e) {
            try {
                if (e.storageArea && e.storageArea !== window.localStorage) return;
            } catch (err) {
                return;
            }
            if (e.key === null) Module.snakeStorageChanged.push('*');
            else if (e.key.indexOf('snake.') === 0) Module.snakeStorageChanged.push(e.key.substring(6));
            else return;
            HEAP32[flag >> 2] = 1;
        });
    } catch (e) {
    }
});

// The keys changed since the last call, one a line.
EM_JS(char*, jsTakeChangedKeys, (), {
    var text = Module.snakeStorageChanged.join('\n');
    Module.snakeStorageChanged = [];
    var size = lengthBytesUTF8(text) + 1;
    var p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});
// clang-format on

// A text far longer than anything the game stores is not read at all.
constexpr int kMaxTextBytes = 1 << 20;

}  // namespace

LocalStorageStore::LocalStorageStore(Logger log, Accept accept, TextRule text, MergeRule merge)
    : log_(std::move(log)), accept_(std::move(accept)), text_(std::move(text)), merge_(std::move(merge)) {
    jsListenToOtherTabs(&otherTabsWrote_);
    if (!jsStorageReadable()) {
        readable_ = writable_ = false;
        if (log_)
            log_(
                "storage: the browser refuses local storage; settings and high scores last only until the page is "
                "closed");
    }
}

void LocalStorageStore::forget(const std::string& key) const {
    values_.erase(key);
    texts_.erase(key);
    refused_.erase(key);
    absent_.erase(key);
}

void LocalStorageStore::followOtherTabs() const {
    if (!otherTabsWrote_) return;
    otherTabsWrote_ = 0;
    char* p = jsTakeChangedKeys();
    const std::string keys(p);
    std::free(p);
    std::vector<std::string> changed;
    for (std::size_t at = 0; at <= keys.size();) {
        const auto end = std::min(keys.find('\n', at), keys.size());
        if (end > at) changed.push_back(keys.substr(at, end - at));
        at = end + 1;
    }
    for (const auto& key : changed) {
        if (key == "*") {
            values_.clear();
            texts_.clear();
            refused_.clear();
            absent_.clear();
            continue;
        }
        // A best this tab holds that beats what the other tab wrote (a tab of an older game)
        // goes back, so that no tab's write lowers it.
        const auto mine = values_.find(key);
        const auto myText = texts_.find(key);
        std::optional<std::int32_t> number;
        std::optional<std::string> text;
        if (mine != values_.end()) number = mine->second;
        if (myText != texts_.end()) text = myText->second;
        forget(key);
        if (!merge_.isBest(key)) continue;
        if (number) {
            const auto theirs = get(key);
            if (!theirs || merge_.better(key, *number, *theirs)) writeNumber(key, *number);
        } else if (text) {
            const auto theirs = getText(key);
            if (!theirs || merge_.better(key, *text, *theirs)) writeText(key, *text);
        }
    }
}

std::optional<std::int32_t> LocalStorageStore::get(const std::string& key) const {
    followOtherTabs();
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (!readable_) return std::nullopt;
    int value = 0;
    // A key found empty stays so until this tab or another writes it: some are read every frame.
    if (refused_.count(key) || absent_.count(key)) return std::nullopt;
    if (!jsStorageGet(key.c_str(), &value)) {
        absent_.insert(key);
        return std::nullopt;
    }
    if (accept_ && !accept_(key, value)) {
        refused_.insert(key);
        if (log_)
            log_("storage: " + key + " holds " + std::to_string(value) +
                 ", which the game never stores; using the default");
        return std::nullopt;
    }
    values_[key] = value;
    return value;
}

void LocalStorageStore::set(const std::string& key, std::int32_t value) {
    const auto held = get(key);
    if (held == value) return;
    if (merge_.isBest(key)) {
        // A best no better than the one held stays as it is. One that is better is checked
        // against the storage itself, where another tab may have just put a better one still.
        if (held && !merge_.better(key, value, *held)) return;
        if (const auto stored = storedNumber(key); stored && (stored == value || !merge_.better(key, value, *stored))) {
            values_[key] = *stored;
            return;
        }
    }
    writeNumber(key, value);
}

void LocalStorageStore::writeNumber(const std::string& key, std::int32_t value) const {
    values_[key] = value;
    texts_.erase(key);
    absent_.erase(key);
    refused_.erase(key);
    if (!writable_ || jsStorageSet(key.c_str(), value)) return;
    writeRefused();
}

std::optional<std::string> LocalStorageStore::storedText(const std::string& key, std::string& why) const {
    if (!readable_) return std::nullopt;
    const int bytes = jsStorageTextBytes(key.c_str());
    if (bytes < 0) return std::nullopt;
    if (bytes > kMaxTextBytes) {
        why = std::to_string(bytes) + " bytes, far too long";
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(bytes) + 1, '\0');
    if (!jsStorageGetText(key.c_str(), text.data(), bytes + 1)) return std::nullopt;
    text.resize(static_cast<std::size_t>(bytes));
    why = text_.refused(key, text);
    if (!why.empty()) return std::nullopt;
    return text;
}

std::optional<std::int32_t> LocalStorageStore::storedNumber(const std::string& key) const {
    int value = 0;
    if (!readable_ || !jsStorageGet(key.c_str(), &value) || (accept_ && !accept_(key, value))) return std::nullopt;
    return value;
}

std::optional<std::string> LocalStorageStore::getText(const std::string& key) const {
    followOtherTabs();
    if (auto it = texts_.find(key); it != texts_.end()) return it->second;
    if (!readable_ || refused_.count(key)) return std::nullopt;
    std::string why;
    auto text = storedText(key, why);
    if (!why.empty()) {
        refused_.insert(key);
        if (log_) log_("storage: " + key + " is not used (" + why + ")");
        return std::nullopt;
    }
    if (text) texts_[key] = *text;
    return text;
}

void LocalStorageStore::setText(const std::string& key, const std::string& text) {
    const auto held = getText(key);
    if (held == text) return;
    if (merge_.isBest(key)) {
        // The run stored now, which another tab may have just bettered, is the one to beat; one
        // that is no best run was said already, when it was read.
        std::string why;
        if (const auto stored = storedText(key, why);
            stored && (stored == text || !merge_.better(key, text, *stored))) {
            texts_[key] = *stored;
            return;
        }
    }
    writeText(key, text);
}

void LocalStorageStore::writeText(const std::string& key, const std::string& text) const {
    texts_[key] = text;
    values_.erase(key);
    refused_.erase(key);
    absent_.erase(key);
    if (!writable_ || jsStorageSetText(key.c_str(), text.c_str())) return;
    writeRefused();
}

void LocalStorageStore::writeRefused() const {
    // What was stored stays readable; what changes from now on lives in memory.
    writable_ = false;
    if (log_)
        log_(
            "storage: the browser would not store a setting (a full or read-only storage); changes last only until "
            "the page is closed");
}

}  // namespace platform::web
