#include "platform/net/http_client.h"

#include <dlfcn.h>

#include <deque>
#include <iostream>
#include <regex>
#include <utility>

#include "platform/net/module/entry.h"

namespace platform::net {

namespace {

// The module's entry, loaded once per process; the module stays loaded to the end, as the
// clients it made run its code.
MakeClient loadModule(const std::filesystem::path& module, std::string& error) {
    static MakeClient entry = nullptr;
    static std::string failed;
    if (entry || !failed.empty()) {
        error = failed;
        return entry;
    }
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) entry = reinterpret_cast<MakeClient>(dlsym(handle, kMakeClient));
    if (!entry) {
        const char* why = dlerror();
        failed = "the network module did not load: " + std::string(why ? why : module.string());
        std::cerr << "snake: " << failed << '\n';
    }
    error = failed;
    return entry;
}

// Stands for the client until the first request, which loads the module and makes it.
class LoadingClient : public engine::HttpClient {
public:
    LoadingClient(std::string origin, std::string base, std::filesystem::path module)
        : origin_(std::move(origin)), base_(std::move(base)), module_(std::move(module)) {}

    void send(engine::HttpRequest request, Done done) override {
        if (!real_ && failed_.empty()) {
            if (MakeClient make = loadModule(module_, failed_)) real_.reset(make(origin_.c_str(), base_.c_str()));
        }
        if (real_) {
            real_->send(std::move(request), std::move(done));
            return;
        }
        engine::HttpReply reply;
        reply.error = failed_;
        unanswered_.emplace_back(std::move(reply), std::move(done));
    }

    void poll() override {
        if (real_) real_->poll();
        std::deque<std::pair<engine::HttpReply, Done>> ready;
        ready.swap(unanswered_);
        for (auto& [reply, done] : ready) done(reply);
    }

private:
    const std::string origin_, base_;
    const std::filesystem::path module_;
    std::unique_ptr<engine::HttpClient> real_;
    std::string failed_;
    std::deque<std::pair<engine::HttpReply, Done>> unanswered_;
};

}  // namespace

std::unique_ptr<engine::HttpClient> makeHttpClient(const std::string& server, const std::filesystem::path& module,
                                                   std::string& error) {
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
    std::string base = m[3].str();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return std::make_unique<LoadingClient>(m[1].str() + m[2].str(), base, module);
}

}  // namespace platform::net
