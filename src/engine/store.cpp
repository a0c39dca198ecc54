#include "store.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_numbers.h"

namespace engine {

std::optional<std::int32_t> MemoryStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryStore::set(const std::string& key, std::int32_t value) { values_[key] = value; }

JsonFileStore::JsonFileStore(std::filesystem::path file, Logger log, Accept accept)
    : file_(std::move(file)), log_(std::move(log)), accept_(std::move(accept)) {
    load();
}

namespace {

// A settings file holds six small numbers; anything far larger is not one.
constexpr std::uintmax_t kMaxSettingsBytes = 1u << 20;

// The file's text, or nothing with the reason when it cannot be read.
std::optional<std::string> readAll(const std::filesystem::path& file, std::string& why) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    // A pipe or a device would block or never end; a folder has no text.
    if (std::filesystem::is_directory(status)) {
        why = "it is a folder";
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(status)) {
        why = "it is not a regular file";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxSettingsBytes) break;
    }
    if (in.bad()) {
        why = "a read failed";
        return std::nullopt;
    }
    return text;
}

}  // namespace

void JsonFileStore::load() {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file_, ec))) return;
    std::string why;
    const auto text = readAll(file_, why);
    if (!text) {
        // Not ours to move or replace: say so once and play with the defaults.
        if (log_) log_("settings file " + file_.filename().string() + " cannot be read (" + why + "); using defaults");
        return;
    }
    bool good = text->size() <= kMaxSettingsBytes;
    std::map<std::string, std::int32_t> read;
    std::vector<std::string> refused;
    if (good) {
        try {
            auto doc = nlohmann::json::parse(*text);
            if (!doc.is_object()) good = false;
            for (const auto& [key, value] : doc.items()) {
                const auto v = int32Of(value);
                if (!v) {
                    good = false;
                    break;
                }
                if (accept_ && !accept_(key, *v))
                    refused.push_back(key + " " + std::to_string(*v));
                else
                    read[key] = *v;
            }
        } catch (const nlohmann::json::exception&) {
            good = false;
        }
    }
    if (good) {
        values_ = std::move(read);
        if (!refused.empty() && log_) {
            std::string list;
            for (const auto& r : refused) list += (list.empty() ? "" : ", ") + r;
            log_("settings file " + file_.filename().string() + " holds values the game never stores (" + list +
                 "); using defaults for them");
        }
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

void JsonFileStore::writeFailed(const std::string& why) {
    // A full or read-only disk fails every write the same way; one line says it all.
    if (!writeFailureLogged_ && log_)
        log_("settings could not be written to " + file_.filename().string() + " (" + why +
             "); they last until the game closes");
    writeFailureLogged_ = true;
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
        if (!out) {
            writeFailed(std::strerror(errno));
            return;
        }
        out << doc.dump(2) << '\n';
        out.flush();
        if (!out) {
            writeFailed(std::strerror(errno));
            out.close();
            std::filesystem::remove(tmp, ec);
            return;
        }
    }
    std::filesystem::rename(tmp, file_, ec);
    if (ec) {
        writeFailed(ec.message());
        std::filesystem::remove(tmp, ec);
        return;
    }
    writeFailureLogged_ = false;
    ++writes_;
}

}  // namespace engine
