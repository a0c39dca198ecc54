#include "store.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "json_numbers.h"

namespace engine {

std::optional<std::int32_t> MemoryStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryStore::set(const std::string& key, std::int32_t value) {
    texts_.erase(key);
    values_[key] = value;
}

std::optional<std::string> MemoryStore::getText(const std::string& key) const {
    auto it = texts_.find(key);
    if (it == texts_.end()) return std::nullopt;
    return it->second;
}

void MemoryStore::setText(const std::string& key, const std::string& text) {
    values_.erase(key);
    texts_[key] = text;
}

JsonFileStore::JsonFileStore(std::filesystem::path file, Logger log, Accept accept, TextRule text)
    : file_(std::move(file)), log_(std::move(log)), accept_(std::move(accept)), text_(std::move(text)) {
    removeStaleTemporaries();
    load();
}

namespace {

// A settings file holds a few small numbers and a best run per map; anything far larger is not one.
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

std::string joined(const std::vector<std::string>& items) {
    std::string list;
    for (const auto& item : items) list += (list.empty() ? "" : ", ") + item;
    return list;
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
    nlohmann::json doc;
    if (text->size() <= kMaxSettingsBytes) {
        try {
            doc = nlohmann::json::parse(*text);
        } catch (const nlohmann::json::exception&) {
            doc = nullptr;
        }
    }
    // Each value stands on its own: one that is not a 32-bit integer (or a string, where a text
    // belongs) says the file was damaged, but it must not take a valid best down with it.
    std::vector<std::string> damaged, damagedTexts, refused;
    if (doc.is_object()) {
        for (const auto& [key, value] : doc.items()) {
            if (text_.isText(key)) {
                if (!value.is_string()) {
                    damagedTexts.push_back(key);
                    continue;
                }
                auto stored = value.get<std::string>();
                // A text is long and says nothing to a reader; why it is refused does.
                if (auto refusal = text_.refused(key, stored); !refusal.empty()) {
                    if (log_)
                        log_("settings file " + file_.filename().string() + ": " + key + " is not used (" + refusal +
                             ")");
                } else {
                    texts_[key] = std::move(stored);
                }
                continue;
            }
            const auto v = int32Of(value);
            if (!v)
                damaged.push_back(key);
            else if (accept_ && !accept_(key, *v))
                refused.push_back(key + " " + std::to_string(*v));
            else
                values_[key] = *v;
        }
    }
    if (!refused.empty() && log_)
        log_("settings file " + file_.filename().string() + " holds values the game never stores (" + joined(refused) +
             "); using defaults for them");
    if (doc.is_object() && damaged.empty() && damagedTexts.empty()) return;
    // Keep the damaged file for a bug report, and write the values that were sound at once, so
    // that they are on disk even if nothing changes in this run.
    auto aside = file_;
    aside += ".damaged-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    std::filesystem::rename(file_, aside, ec);
    if (log_) {
        std::vector<std::string> kinds;
        if (!damaged.empty()) kinds.push_back(joined(damaged) + " not a 32-bit integer");
        if (!damagedTexts.empty()) kinds.push_back(joined(damagedTexts) + " not a string");
        const std::string what = doc.is_object() ? " (" + joined(kinds) + ")" : "";
        const std::string kept = values_.empty() && texts_.empty() ? ", using defaults" : ", keeping its other values";
        log_("settings file " + file_.filename().string() + " is damaged" + what + "; kept aside as " +
             aside.filename().string() + kept);
    }
    if (!values_.empty() || !texts_.empty()) write();
}

void JsonFileStore::set(const std::string& key, std::int32_t value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value && !texts_.count(key)) return;
    MemoryStore::set(key, value);
    write();
}

void JsonFileStore::setText(const std::string& key, const std::string& text) {
    auto it = texts_.find(key);
    if (it != texts_.end() && it->second == text) return;
    MemoryStore::setText(key, text);
    write();
}

void JsonFileStore::writeFailed(const std::string& why) {
    // A full or read-only disk fails every write the same way; one line says it all.
    if (!writeFailureLogged_ && log_)
        log_("settings could not be written to " + file_.filename().string() + " (" + why +
             "); they last until the game closes");
    writeFailureLogged_ = true;
}

std::string JsonFileStore::temporaryPrefix() const { return file_.filename().string() + ".tmp"; }

void JsonFileStore::removeStaleTemporaries() {
    // A run killed between creating its temporary file and renaming it leaves one behind.
    std::error_code ec;
    const auto folder = file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
    std::filesystem::directory_iterator it(folder, ec), end;
    const auto prefix = temporaryPrefix();
    for (; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        // A link is removed itself, never what it points to; a folder is not ours.
        const auto status = std::filesystem::symlink_status(it->path(), ec);
        if (ec) break;
        std::error_code ignored;
        if (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))
            std::filesystem::remove(it->path(), ignored);
    }
}

namespace {

// Writes all of `text` to `fd`, retrying short writes and interruptions.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void JsonFileStore::write() {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values_) doc[k] = v;
    for (const auto& [k, t] : texts_) doc[k] = t;
    // A fresh name made exclusively (mkstemp opens with O_CREAT | O_EXCL, which never follows a
    // link), so a planted link cannot send the write out of the data folder, and two runs never
    // share a temporary file.
    auto tmp = (file_.parent_path() / (temporaryPrefix() + "-XXXXXX")).string();
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        writeFailed(std::strerror(errno));
        return;
    }
    tmp = name.data();
    // A text that is not UTF-8 is written with replacement characters rather than not at all.
    const auto text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        writeFailed(std::strerror(written ? errno : writeErrno));
        std::filesystem::remove(tmp, ec);
        return;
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
