#include "server/limits.h"

#include <algorithm>

namespace server {

bool RateLimit::take(const std::string& key, double& retryAfter) {
    if (rate_ <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_);
    // Full buckets say nothing: dropped once a minute, so the map stays as small as the
    // callers of the last minute or so.
    if (now - swept_ > std::chrono::minutes(1)) {
        std::erase_if(buckets_, [&](const auto& kv) {
            const double t = kv.second.tokens + std::chrono::duration<double>(now - kv.second.at).count() * rate_;
            return t >= burst_;
        });
        swept_ = now;
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    retryAfter = (1 - b.tokens) / rate_;
    return false;
}

}  // namespace server
