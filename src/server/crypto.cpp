/*
 * Random bytes and SHA-256 digests leave here as lowercase hex through one shared helper, while
 * the keyed hash leaves as an integer. The server key is text: a new one is drawn from the same
 * random source, and its hex characters, not the bytes they encode, are the key. Failures of the
 * system or of OpenSSL throw.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace server {

namespace {

std::string hex(const unsigned char* p, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: 0xAF becomes "af".
        s[2 * i] = kHex[p[i] >> 4];
        s[2 * i + 1] = kHex[p[i] & 15];
    }
    return s;
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    std::size_t got = 0;
    while (got < bytes) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // resumes at got.
        const ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the operating system gave no random bytes");
        }
        got += static_cast<std::size_t>(n);
    }
    return hex(buf.data(), bytes);
}

std::string sha256Hex(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(out, n);
}

std::uint64_t keyedHash64(std::string_view key, std::string_view message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &n))
        throw std::runtime_error("HMAC-SHA-256 failed");
    std::uint64_t v = 0;
    // The first digest byte ends up highest: 01 02 ... 08 gives 0x0102030405060708 on any machine.
    // Changing this order changes every derived value.
    for (int i = 0; i < 8; ++i) v = (v << 8) | out[i];
    return v;
}

bool sameSecret(std::string_view a, std::string_view b) {
    // The sizes must match first, as CRYPTO_memcmp reads a.size() bytes from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string loadOrMakeSecret(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const std::string made = randomHex(32);
        const mode_t old = umask(077);
        // "x" refuses an existing file, so a key that is present but unreadable, or just made by
        // another process, is never overwritten.
        std::FILE* f = std::fopen(file.c_str(), "wx");
        umask(old);
        if (!f || std::fputs(made.c_str(), f) < 0 || std::fclose(f) != 0)
            throw std::runtime_error("cannot write the server's key file " + file);
        return made;
    }
    std::stringstream s;
    s << in.rdbuf();
    // Trailing line ends and spaces are not part of the key, and the minimum length is checked
    // after they go.
    std::string key = s.str();
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
    if (key.size() < 32) throw std::runtime_error("the server's key file " + file + " holds under 32 characters");
    return key;
}

}  // namespace server
