// A fixed set of connections handed out one at a time; a taker waits for one to come back.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace server {

template <class Conn>
class ConnectionPool {
public:
    void add(std::unique_ptr<Conn> c) {
        std::lock_guard lock(m_);
        free_.push_back(std::move(c));
    }
    std::unique_ptr<Conn> take() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !free_.empty(); });
        auto c = std::move(free_.back());
        free_.pop_back();
        return c;
    }
    void give(std::unique_ptr<Conn> c) {
        {
            std::lock_guard lock(m_);
            free_.push_back(std::move(c));
        }
        cv_.notify_one();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Conn>> free_;
};

}  // namespace server
