// LocalStorageStore: the settings in the page's localStorage, with an in-memory fallback.
#include <emscripten.h>

#include "platform/web/web_platform.h"

namespace platform::web {

namespace {

// Merely touching `localStorage` throws in some private modes, so every access is guarded.
// clang-format off
EM_JS(int, jsStorageUsable, (), {
    try {
        var probe = 'snake.__probe__';
        window.localStorage.setItem(probe, '1');
        window.localStorage.removeItem(probe);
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
    if (!jsStorageUsable()) refuse("the browser refuses local storage");
}

std::optional<std::int32_t> LocalStorageStore::get(const std::string& key) const {
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (!available_) return std::nullopt;
    int value = 0;
    if (refused_.count(key) || !jsStorageGet(key.c_str(), &value)) return std::nullopt;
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
    if (available_ && !jsStorageSet(key.c_str(), value)) refuse("the browser would not store a setting");
}

void LocalStorageStore::refuse(const std::string& why) {
    if (!available_) return;
    available_ = false;
    if (log_) log_("storage: " + why + "; settings and high scores last only until the page is closed");
}

}  // namespace platform::web
