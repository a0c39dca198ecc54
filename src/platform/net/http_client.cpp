/*
 * Sends HTTP requests from a worker thread and hands each answer back on the thread that calls
 * poll(). send() queues a job, run() takes the oldest and has perform() carry it out, and the
 * answer then waits in a second queue until poll() passes it to its callback. One mutex guards
 * both queues and the stop flag, while the connection belongs to the worker alone.
 * makeHttpClient() checks and splits the address before any thread starts.
 */
#include "platform/net/http_client.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>

namespace platform::net {

namespace {

class ThreadClient : public engine::HttpClient {
public:
    ThreadClient(std::string origin, std::string base) : origin_(std::move(origin)), base_(std::move(base)) {
        worker_ = std::thread([this] { run(); });
    }
    // Setting the flag under the lock keeps the worker from missing it between testing its
    // condition and going to sleep. The join waits out a request in progress; callbacks not yet
    // run by poll() are dropped.
    ~ThreadClient() override {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    ThreadClient(const ThreadClient&) = delete;
    ThreadClient& operator=(const ThreadClient&) = delete;

    void send(engine::HttpRequest request, Done done) override {
        {
            std::lock_guard lock(m_);
            todo_.push_back({std::move(request), std::move(done)});
        }
        wake_.notify_one();
    }

    void poll() override {
        // Swapping the queue out lets callbacks run without the lock, so one may call send()
        // without deadlocking.
        std::deque<std::pair<engine::HttpReply, Done>> ready;
        {
            std::lock_guard lock(m_);
            ready.swap(done_);
        }
        for (auto& [reply, done] : ready) done(reply);
    }

private:
    struct Job {
        engine::HttpRequest request;
        Done done;
    };

    void run() {
        // One connection, kept alive between requests; made again after a failure.
        httplib::Client client(origin_);
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        client.set_write_timeout(10);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_);
                wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
                // Tested before the queue, so jobs still waiting do not delay shutdown.
                if (stop_) return;
                job = std::move(todo_.front());
                todo_.pop_front();
            }
            // Runs unlocked, so send() and poll() never wait on the network.
            engine::HttpReply reply = perform(client, job.request);
            std::lock_guard lock(m_);
            done_.emplace_back(std::move(reply), std::move(job.done));
        }
    }

    engine::HttpReply perform(httplib::Client& client, const engine::HttpRequest& q) {
        httplib::Headers headers;
        if (!q.token.empty()) headers.emplace("Authorization", "Bearer " + q.token);
        const std::string path = base_ + q.path;
        auto result = q.method == "POST"  ? client.Post(path, headers, q.body, "application/json")
                      : q.method == "PUT" ? client.Put(path, headers, q.body, "application/json")
                                          : client.Get(path, headers);
        engine::HttpReply reply;
        // Only a failure to get a response lands here; a 404 is an answer, with its status set and
        // error left alone.
        if (!result) {
            reply.error = "no answer from " + origin_ + ": " + httplib::to_string(result.error());
            return reply;
        }
        reply.status = result->status;
        reply.body = result->body;
        return reply;
    }

    // Const and set before the worker starts, so it reads them without the lock.
    const std::string origin_, base_;
    std::mutex m_;
    std::condition_variable wake_;
    std::deque<Job> todo_;
    std::deque<std::pair<engine::HttpReply, Done>> done_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<engine::HttpClient> makeHttpClient(const std::string& server, std::string& error) {
    static const std::regex kUrl(R"((https?://[A-Za-z0-9.\-]+|https?://\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?(/[^?#]*)?)");
    std::smatch m;
    if (!std::regex_match(server, m, kUrl)) {
        error = "not a server address (http://HOST[:PORT][/PATH]): " + server;
        return nullptr;
    }
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
    if (server.starts_with("https:")) {
        error = "this build talks plain http only: " + server;
        return nullptr;
    }
#endif
    // A path of "/api/" becomes "/api" and "/" becomes empty, so a request path starting with a
    // slash does not double it.
    std::string base = m[3].str();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return std::make_unique<ThreadClient>(m[1].str() + m[2].str(), base);
}

}  // namespace platform::net
