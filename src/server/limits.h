// Rate limits kept in memory: a bucket of tokens per key (a player's token hash or a caller's
// address), refilled at a steady rate. Nothing of it is ever written down.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimit {
public:
    // `perMinute` requests a minute on average, up to `burst` at once; 0 turns the limit off.
    RateLimit(double perMinute, double burst) : rate_(perMinute / 60.0), burst_(burst) {}
    // Takes one request; false, with the seconds until the next is allowed, when over.
    bool take(const std::string& key, double& retryAfter);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    const double rate_, burst_;
    std::mutex m_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point swept_{};
};

}  // namespace server
