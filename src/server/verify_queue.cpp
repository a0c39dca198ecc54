#include "server/verify_queue.h"

#include <pthread.h>

namespace server {

VerifyQueue::VerifyQueue(int threads, std::size_t capacity, std::function<void(const Job&)> work)
    : capacity_(capacity), work_(std::move(work)) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { loop(); });
}

VerifyQueue::~VerifyQueue() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : workers_) t.join();
}

bool VerifyQueue::reserve() {
    std::lock_guard lock(m_);
    if (taken_ >= capacity_) return false;
    ++taken_;
    return true;
}

void VerifyQueue::release() {
    {
        std::lock_guard lock(m_);
        --taken_;
    }
    idle_.notify_all();
}

void VerifyQueue::push(Job job) {
    {
        std::lock_guard lock(m_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void VerifyQueue::pushUnreserved(Job job) {
    {
        std::lock_guard lock(m_);
        ++taken_;
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

std::size_t VerifyQueue::depth() const {
    std::lock_guard lock(m_);
    return taken_;
}

void VerifyQueue::drain() {
    std::unique_lock lock(m_);
    idle_.wait(lock, [&] { return taken_ == 0; });
}

void VerifyQueue::loop() {
    // Named, so that the time the verifiers spend can be told from the rest of the process's.
    pthread_setname_np(pthread_self(), "verifier");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_);
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Jobs left at a stop stay queued in the database and are taken up at the next start.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        work_(job);
        release();
    }
}

}  // namespace server
