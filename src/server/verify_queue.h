// A bounded queue of runs to verify and the fixed set of threads that verify them. A place is
// reserved before a run is accepted, so a full queue refuses at once and an accepted run
// always has its place.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/verifier.h"

namespace server {

struct Job {
    std::int64_t run = 0;
    std::string code;
    DecodedCode decoded;  // when accepted here: the claim's decoding, so the code is read once
};

class VerifyQueue {
public:
    VerifyQueue(int threads, std::size_t capacity, std::function<void(const Job&)> work);
    ~VerifyQueue();
    VerifyQueue(const VerifyQueue&) = delete;
    VerifyQueue& operator=(const VerifyQueue&) = delete;

    bool reserve();      // false when every place is taken
    void release();      // a reserved place not used after all
    void push(Job job);  // fills a reserved place
    // Jobs found at start (accepted before a restart); they may overfill the queue once.
    void pushUnreserved(Job job);
    std::size_t depth() const;  // places taken, queued or being verified
    std::size_t capacity() const { return capacity_; }
    int threads() const { return static_cast<int>(workers_.size()); }
    // Waits until every job pushed so far is done.
    void drain();

private:
    void loop();

    const std::size_t capacity_;
    std::function<void(const Job&)> work_;
    mutable std::mutex m_;
    std::condition_variable ready_, idle_;
    std::deque<Job> jobs_;
    std::size_t taken_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace server
