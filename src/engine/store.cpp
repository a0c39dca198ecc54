#include "store.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "atomic_file.h"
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

JsonFileStore::JsonFileStore(std::filesystem::path file, Logger log, Accept accept, TextRule text, MergeRule merge)
    : file_(std::move(file)),
      log_(std::move(log)),
      accept_(std::move(accept)),
      text_(std::move(text)),
      merge_(std::move(merge)) {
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

struct JsonFileStore::Read {
    std::map<std::string, std::int32_t> values;
    std::map<std::string, std::string> texts;
    bool damaged = false;  // and kept aside
};

JsonFileStore::Read JsonFileStore::read(bool quiet) {
    Read r;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file_, ec))) return r;
    std::string why;
    const auto text = readAll(file_, why);
    if (!text) {
        // Not ours to move or replace: say so once and play with the defaults.
        if (log_ && !quiet)
            log_("settings file " + file_.filename().string() + " cannot be read (" + why + "); using defaults");
        return r;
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
                    if (log_ && !quiet)
                        log_("settings file " + file_.filename().string() + ": " + key + " is not used (" + refusal +
                             ")");
                } else {
                    r.texts[key] = std::move(stored);
                }
                continue;
            }
            const auto v = int32Of(value);
            if (!v)
                damaged.push_back(key);
            else if (accept_ && !accept_(key, *v))
                refused.push_back(key + " " + std::to_string(*v));
            else
                r.values[key] = *v;
        }
    }
    if (!refused.empty() && log_ && !quiet)
        log_("settings file " + file_.filename().string() + " holds values the game never stores (" + joined(refused) +
             "); using defaults for them");
    if (doc.is_object() && damaged.empty() && damagedTexts.empty()) return r;
    // Keep the damaged file for a bug report.
    r.damaged = true;
    auto aside = file_;
    aside += ".damaged-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    std::filesystem::rename(file_, aside, ec);
    if (log_) {
        std::vector<std::string> kinds;
        if (!damaged.empty()) kinds.push_back(joined(damaged) + " not a 32-bit integer");
        if (!damagedTexts.empty()) kinds.push_back(joined(damagedTexts) + " not a string");
        const std::string what = doc.is_object() ? " (" + joined(kinds) + ")" : "";
        const std::string kept =
            r.values.empty() && r.texts.empty() ? ", using defaults" : ", keeping its other values";
        log_("settings file " + file_.filename().string() + " is damaged" + what + "; kept aside as " +
             aside.filename().string() + kept);
    }
    return r;
}

void JsonFileStore::load() {
    auto stored = read(false);
    values_ = std::move(stored.values);
    texts_ = std::move(stored.texts);
    // The values that were sound go to disk at once, so that they are there even if nothing
    // changes in this run.
    if (stored.damaged && (!values_.empty() || !texts_.empty())) write();
}

void JsonFileStore::set(const std::string& key, std::int32_t value) {
    auto it = values_.find(key);
    // A best that is no better than the one held changes nothing, so a game that stays under
    // another copy's record does not write it again every frame.
    if (it != values_.end() && (it->second == value || (merge_.isBest(key) && !merge_.better(key, value, it->second))))
        return;
    MemoryStore::set(key, value);
    unwritten_.insert(key);
    write();
}

void JsonFileStore::setText(const std::string& key, const std::string& text) {
    auto it = texts_.find(key);
    if (it != texts_.end() && it->second == text) return;
    MemoryStore::setText(key, text);
    unwritten_.insert(key);
    write();
}

void JsonFileStore::mergeStored(const Read& stored) {
    auto values = stored.values;
    auto texts = stored.texts;
    // Whether this copy's value of `key` stays: a best when it is the better, a switch when this
    // copy changed it since its last write, and any value the file does not hold at all.
    auto keepMine = [&](const std::string& key, const auto& mine, const auto& storedOfKind) {
        const bool changed = unwritten_.count(key) > 0;
        if (const auto it = storedOfKind.find(key); it != storedOfKind.end())
            return merge_.isBest(key) ? merge_.better(key, mine, it->second) : changed;
        if (values.count(key) || texts.count(key)) return changed;  // stored as the other kind
        return true;
    };
    for (const auto& [key, v] : values_)
        if (keepMine(key, v, stored.values)) {
            texts.erase(key);
            values[key] = v;
        }
    for (const auto& [key, t] : texts_)
        if (keepMine(key, t, stored.texts)) {
            values.erase(key);
            texts[key] = t;
        }
    values_ = std::move(values);
    texts_ = std::move(texts);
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
    // A run killed between creating its temporary file and renaming it leaves one behind. Under
    // the lock, so that the one another running copy is writing is not taken from under it.
    std::error_code ec;
    const auto folder = file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
    const auto open = Folder::open(folder);
    int lock = -1;
    if (open) lockFolder(open, lock);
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
    if (lock >= 0) ::close(lock);
}

bool JsonFileStore::lockFolder(const Folder& folder, int& fd) {
    // A lock file of its own: the settings file is replaced by each write, and a lock on it would
    // go with it.
    const auto name = file_.filename().string() + ".lock";
    fd = ::openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // No lock file can be made where no settings file can be written either: that failure speaks.
    if (fd < 0) return false;
    // Another copy holds it only while it merges and writes; one that hangs must not hang this one,
    // and once it has been waited for in vain, the next writes do not wait again until it is free.
    const auto giveUp =
        std::chrono::steady_clock::now() + (lockHeldOnAndOn_ ? std::chrono::seconds(0) : std::chrono::seconds(2));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= giveUp) {
            if (!lockHeldOnAndOn_ && log_)
                log_("settings: the lock beside " + file_.filename().string() +
                     " is held too long by another copy of the game; writing without it");
            lockHeldOnAndOn_ = true;
            ::close(fd);
            fd = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    lockHeldOnAndOn_ = false;
    return true;
}

void JsonFileStore::write() {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const auto folder = Folder::open(file_.parent_path());
    int lock = -1;
    if (folder) lockFolder(folder, lock);
    // What another copy stored since this one last looked is merged in under the lock, so that
    // no write of either copy can lose the other's.
    mergeStored(read(true));
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values_) doc[k] = v;
    for (const auto& [k, t] : texts_) doc[k] = t;
    // A text that is not UTF-8 is written with replacement characters rather than not at all.
    const auto text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const auto why = writeAtomically(folder, file_.filename().string(), temporaryPrefix(), text);
    if (lock >= 0) ::close(lock);  // which lets go of the lock
    if (!why.empty()) {
        writeFailed(why);
        return;
    }
    unwritten_.clear();
    writeFailureLogged_ = false;
    ++writes_;
}

}  // namespace engine
