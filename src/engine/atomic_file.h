// Files written whole or not at all, and never through a link someone planted.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

// A folder held open, so that what is written into it lands there even if its path is swapped
// for a link meanwhile. Empty (not open) when it could not be opened; `error()` says why.
class Folder {
public:
    // The folder at `path`, which may itself be a link (a data folder the player chose).
    static Folder open(const std::filesystem::path& path);
    // The folder `name` inside `parent`, made when absent; a link, a file or anything but a
    // real folder there is refused.
    static Folder child(const Folder& parent, const std::string& name);
    Folder() = default;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();
    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Writes `text` as `name` in `folder`: into a temporary file of an unpredictable name beginning
// with `temporaryPrefix`, made exclusively and never through a link (O_EXCL | O_NOFOLLOW), written,
// synced, then renamed over `name` (a rename replaces a link there, never follows it). Empty on
// success; otherwise the reason, and nothing is left behind.
std::string writeAtomically(const Folder& folder, const std::string& name, const std::string& temporaryPrefix,
                            const std::string& text);

// A fresh name part nobody can guess: 16 hexadecimal digits from the system's random source.
std::string unguessableName();

}  // namespace engine
