/*
 * Replaces files through a folder held as an open descriptor, so later calls name entries relative
 * to that descriptor and not by path. A write fills a new temporary file, syncs it and renames it
 * over the target, so a reader sees the old content or the new. Failures travel as text: a Folder
 * that did not open keeps its reason, a child takes over its parent's, and the write returns it.
 */
#include "atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

Folder Folder::open(const std::filesystem::path& path) {
    Folder f;
    const auto p = path.empty() ? std::filesystem::path(".") : path;
    f.fd_ = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f.fd_ < 0) f.error_ = std::strerror(errno);
    return f;
}

Folder Folder::child(const Folder& parent, const std::string& name) {
    Folder f;
    if (!parent) {
        f.error_ = parent.error_;
        return f;
    }
    // An existing entry is no failure yet; the openat below decides whether it is a real folder.
    if (::mkdirat(parent.fd_, name.c_str(), 0700) != 0 && errno != EEXIST) {
        f.error_ = std::strerror(errno);
        return f;
    }
    // O_NOFOLLOW refuses a link in the folder's place, O_DIRECTORY anything else that is no folder.
    f.fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (f.fd_ < 0) {
        f.error_ = std::strerror(errno);
        // This only sharpens the message. The reason is stored first because fstatat may overwrite
        // errno.
        struct stat st {};
        if (::fstatat(parent.fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            f.error_ = "it is a link, not a folder";
    }
    return f;
}

// The source gives up its descriptor, or both destructors would close it.
Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), error_(std::move(other.error_)) { other.fd_ = -1; }

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

std::string unguessableName() {
    std::random_device source;
    // The first draw is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    const std::uint64_t n = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
    return text;
}

namespace {

// Writes all of `text` to `fd`, retrying short writes and interruptions.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Without this case a write that accepts nothing would loop forever; it sets no errno, so
        // one is supplied.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string writeAtomically(const Folder& folder, const std::string& name, const std::string& temporaryPrefix,
                            const std::string& text) {
    if (!folder) return folder.error().empty() ? "the folder is not open" : folder.error();
    std::string temporary;
    int fd = -1;
    // A name taken already (a planted file or link, or one chance in 2^64) is simply passed over.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryPrefix + "-" + unguessableName();
        fd = ::openat(folder.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::strerror(errno);
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    // Saved now, since close and unlinkat may change errno.
    int why = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok && ::renameat(folder.fd(), temporary.c_str(), folder.fd(), name.c_str()) != 0) {
        ok = false;
        why = errno;
    }
    if (ok) return {};
    ::unlinkat(folder.fd(), temporary.c_str(), 0);
    return std::strerror(why);
}

}  // namespace engine
