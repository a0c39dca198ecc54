#include "store.h"

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

namespace engine {

std::optional<std::int32_t> MemoryStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryStore::set(const std::string& key, std::int32_t value) { values_[key] = value; }

JsonFileStore::JsonFileStore(std::filesystem::path file, Logger log) : file_(std::move(file)), log_(std::move(log)) {
    load();
}

void JsonFileStore::load() {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    bool good = static_cast<bool>(in);
    std::map<std::string, std::int32_t> read;
    if (good) {
        try {
            auto doc = nlohmann::json::parse(in);
            if (!doc.is_object()) good = false;
            for (const auto& [key, value] : doc.items()) {
                if (!value.is_number_integer()) {
                    good = false;
                    break;
                }
                const auto v = value.get<long long>();
                if (v < INT32_MIN || v > INT32_MAX) {
                    good = false;
                    break;
                }
                read[key] = static_cast<std::int32_t>(v);
            }
        } catch (const nlohmann::json::exception&) {
            good = false;
        }
    }
    if (good) {
        values_ = std::move(read);
        return;
    }
    // Keep the damaged file for a bug report rather than overwrite it with the defaults.
    auto aside = file_;
    aside += ".damaged-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    std::filesystem::rename(file_, aside, ec);
    if (log_)
        log_("settings file " + file_.filename().string() + " is damaged; kept aside as " + aside.filename().string() +
             ", using defaults");
}

void JsonFileStore::set(const std::string& key, std::int32_t value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    write();
}

void JsonFileStore::write() {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values_) doc[k] = v;
    auto tmp = file_;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << '\n';
        out.flush();
        if (!out) {
            if (log_) log_("settings could not be written to " + tmp.filename().string());
            return;
        }
    }
    std::filesystem::rename(tmp, file_, ec);
    if (ec && log_) log_("settings could not be saved: " + ec.message());
    ++writes_;
}

}  // namespace engine
