// The server's secrets: tokens drawn from the operating system, kept only as their hash, and
// the keyed hash that derives a ticket's seed, so that a player cannot choose a lucky one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// `bytes` random bytes from the operating system, as lowercase hex; throws when it has none.
std::string randomHex(std::size_t bytes);
std::string sha256Hex(std::string_view data);
// The first 64 bits of HMAC-SHA-256(key, message).
std::uint64_t keyedHash64(std::string_view key, std::string_view message);
// Equal in a time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);

// The server's key: read from `file`, made there (readable by its owner alone) when missing.
std::string loadOrMakeSecret(const std::string& file);

}  // namespace server
