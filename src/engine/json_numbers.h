// JSON integers as the 32-bit values the game keeps. The parser keeps a large integer as a
// 64-bit signed or unsigned number, and a plain cast of either would quietly wrap.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace engine {

// The value when `v` is an integer within the 32-bit range, otherwise nothing.
inline std::optional<std::int32_t> int32Of(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
        return static_cast<std::int32_t>(u);
    }
    if (!v.is_number_integer()) return std::nullopt;
    const auto i = v.get<std::int64_t>();
    if (i < INT32_MIN || i > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(i);
}

}  // namespace engine
