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

}  // namespace

LocalStorageStore::LocalStorageStore(Logger log, Accept accept) : log_(std::move(log)), accept_(std::move(accept)) {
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
    // What was stored stays readable; what changes from now on lives in memory.
    writable_ = false;
    if (log_)
        log_(
            "storage: the browser would not store a setting (a full or read-only storage); changes last only until "
            "the page is closed");
}

}  // namespace platform::web
