// Stored settings: 32-bit integers and short texts under text keys, kept across runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/atomic_file.h"

namespace engine {

class Store {
public:
    // Whether a value read back is one the game could have stored; a store drops the others.
    using Accept = std::function<bool(const std::string& key, std::int32_t value)>;
    // Which keys hold a text rather than a number, and why a text read back is not one the game
    // could have stored (empty when it is); a store drops the refused ones, saying why. Without
    // it no key holds text.
    struct TextRule {
        std::function<bool(const std::string& key)> holdsText;
        std::function<std::string(const std::string& key, const std::string& text)> refusal;
        bool isText(const std::string& key) const { return holdsText && holdsText(key); }
        std::string refused(const std::string& key, const std::string& text) const {
            return refusal ? refusal(key, text) : std::string();
        }
    };
    // How a value this copy of the game writes meets the one another copy running at the same
    // time stored under the same key. A key that holds a best keeps the better of the two; any
    // other (a switch) keeps the newer: this copy's when it just changed it, else the stored one.
    // Without a rule no key holds a best.
    struct MergeRule {
        std::function<bool(const std::string& key)> holdsBest;
        // Whether this copy's best beats the stored one; unset, the larger number does.
        std::function<bool(const std::string& key, std::int32_t mine, std::int32_t stored)> betterNumber;
        // The same for a text; unset, the stored one is kept.
        std::function<bool(const std::string& key, const std::string& mine, const std::string& stored)> betterText;
        bool isBest(const std::string& key) const { return holdsBest && holdsBest(key); }
        bool better(const std::string& key, std::int32_t mine, std::int32_t stored) const {
            return betterNumber ? betterNumber(key, mine, stored) : mine > stored;
        }
        bool better(const std::string& key, const std::string& mine, const std::string& stored) const {
            return betterText && betterText(key, mine, stored);
        }
    };
    virtual ~Store() = default;
    virtual std::optional<std::int32_t> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, std::int32_t value) = 0;
    virtual std::optional<std::string> getText(const std::string& key) const = 0;
    virtual void setText(const std::string& key, const std::string& text) = 0;
    // Makes sure everything set so far is on disk (the app is going to the background).
    virtual void flush() {}
    std::int32_t get(const std::string& key, std::int32_t fallback) const { return get(key).value_or(fallback); }
};

// Keeps values in memory only.
class MemoryStore : public Store {
public:
    using Store::get;
    std::optional<std::int32_t> get(const std::string& key) const override;
    void set(const std::string& key, std::int32_t value) override;
    std::optional<std::string> getText(const std::string& key) const override;
    void setText(const std::string& key, const std::string& text) override;
    const std::map<std::string, std::int32_t>& values() const { return values_; }
    const std::map<std::string, std::string>& texts() const { return texts_; }

protected:
    std::map<std::string, std::int32_t> values_;
    std::map<std::string, std::string> texts_;
};

// A JSON file of integers, and of strings under the keys `text` says hold text. Written atomically (a temporary file of
// a fresh name made exclusively, flushed to disk, then renamed) and only when a value changes; temporary files a killed
// run left behind are removed at start. Another copy of the game may run on the same folder: each write takes a lock
// on a lock file beside the settings, reads the file again and merges it by `merge` (the better best, the newer
// switch), so that neither copy loses what the other stored; what this copy holds is then the merged values. A damaged
// file is kept aside with one log line: each value that is not a 32-bit integer is dropped, every other value is kept.
// A path that cannot be read at all (a folder, no permission) is left alone, with one log line; so is a value the game
// would never have stored, which `accept` or `text` refuses. A string where a number belongs, or the other way round,
// is damage. Writes that fail are logged once, and the game plays on from memory.
class JsonFileStore : public MemoryStore {
public:
    using Logger = std::function<void(const std::string&)>;
    JsonFileStore(std::filesystem::path file, Logger log, Accept accept = nullptr, TextRule text = {},
                  MergeRule merge = {});
    void set(const std::string& key, std::int32_t value) override;
    void setText(const std::string& key, const std::string& text) override;
    const std::filesystem::path& file() const { return file_; }
    int writes() const { return writes_; }

private:
    struct Read;
    // The file's sound values; a damaged file is kept aside (with one log line). `quiet` leaves
    // out the lines about values the game never stores, said already at start.
    Read read(bool quiet);
    void load();
    void write();
    void mergeStored(const Read& stored);
    bool lockFolder(const Folder& folder, int& fd);
    std::string temporaryPrefix() const;
    void removeStaleTemporaries();
    void writeFailed(const std::string& why);
    std::filesystem::path file_;
    Logger log_;
    Accept accept_;
    TextRule text_;
    MergeRule merge_;
    // Keys this copy changed and has not yet written: theirs win over the file's in a merge.
    std::set<std::string> unwritten_;
    int writes_ = 0;
    bool writeFailureLogged_ = false;
    bool lockHeldOnAndOn_ = false;  // the last wait for the lock was in vain
};

}  // namespace engine
