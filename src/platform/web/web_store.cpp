// LocalStorageStore: the settings in the page's localStorage, with an in-memory fallback.
#include <emscripten.h>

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

// A text far longer than anything the game stores is not read at all.
constexpr int kMaxTextBytes = 1 << 20;

}  // namespace

LocalStorageStore::LocalStorageStore(Logger log, Accept accept, TextRule text)
    : log_(std::move(log)), accept_(std::move(accept)), text_(std::move(text)) {
    if (!jsStorageReadable()) {
        readable_ = writable_ = false;
        if (log_)
            log_(
                "storage: the browser refuses local storage; settings and high scores last only until the page is "
                "closed");
    }
}

std::optional<std::int32_t> LocalStorageStore::get(const std::string& key) const {
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (!readable_) return std::nullopt;
    int value = 0;
    // A key found empty stays so until this store writes it: some are read every frame.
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
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    absent_.erase(key);
    if (!writable_ || jsStorageSet(key.c_str(), value)) return;
    writeRefused();
}

std::optional<std::string> LocalStorageStore::getText(const std::string& key) const {
    if (auto it = texts_.find(key); it != texts_.end()) return it->second;
    if (!readable_ || refused_.count(key)) return std::nullopt;
    const int bytes = jsStorageTextBytes(key.c_str());
    if (bytes < 0) return std::nullopt;
    std::string why;
    std::string text;
    if (bytes > kMaxTextBytes) {
        why = std::to_string(bytes) + " bytes, far too long";
    } else {
        text.resize(static_cast<std::size_t>(bytes) + 1);
        if (!jsStorageGetText(key.c_str(), text.data(), bytes + 1)) return std::nullopt;
        text.resize(static_cast<std::size_t>(bytes));
        why = text_.refused(key, text);
    }
    if (!why.empty()) {
        refused_.insert(key);
        if (log_) log_("storage: " + key + " is not used (" + why + ")");
        return std::nullopt;
    }
    texts_[key] = text;
    return text;
}

void LocalStorageStore::setText(const std::string& key, const std::string& text) {
    auto it = texts_.find(key);
    if (it != texts_.end() && it->second == text) return;
    texts_[key] = text;
    refused_.erase(key);
    if (!writable_ || jsStorageSetText(key.c_str(), text.c_str())) return;
    writeRefused();
}

void LocalStorageStore::writeRefused() {
    // What was stored stays readable; what changes from now on lives in memory.
    writable_ = false;
    if (log_)
        log_(
            "storage: the browser would not store a setting (a full or read-only storage); changes last only until "
            "the page is closed");
}

}  // namespace platform::web
