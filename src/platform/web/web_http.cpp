// The browser's HTTP client: the page's fetch, on the page's own origin (its
// Content-Security-Policy allows connect-src 'self' only). Answers wait in the page until poll()
// collects them, so they reach the game on its own thread, between frames.
#include <emscripten.h>

#include <map>
#include <memory>
#include <string>

#include "engine/http.h"
#include "platform/web/web_http.h"

namespace platform::web {

namespace {

// Starts request `id`; its answer waits in window.snakeHttp under that id.
// clang-format off
EM_JS(void, jsHttpSend, (int id, const char* method, const char* path, const char* body, const char* token), {
    var answers = window.snakeHttp || (window.snakeHttp = {});
    var headers = {};
    var text = UTF8ToString(body);
    if (text) headers['Content-Type'] = 'application/json';
    var bearer = UTF8ToString(token);
    if (bearer) headers['Authorization'] = 'Bearer ' + bearer;
    var init = {method: UTF8ToString(method), headers: headers, credentials: 'omit', cache: 'no-store'};
    if (text) init.body = text;
    var timeout = typeof AbortController === 'function' ? new AbortController() : null;
    if (timeout) { init.signal = timeout.signal; setTimeout(function() { timeout.abort(); }, 15000); }
    fetch(UTF8ToString(path), init)
        .then(function(r) { return r.text().then(function(t) { answers[id] = {status: r.status, body: t}; }); })
        .catch(function(e) { answers[id] = {status: 0, body: "", error: String(e && e.message || e)}; });
});

// -1 while request `id` has no answer; else its status (0: none came), its body's and error's
// bytes through the pointers.
EM_JS(int, jsHttpStatus, (int id, int* bodyBytes, int* errorBytes), {
    var a = window.snakeHttp && window.snakeHttp[id];
    if (!a) return -1;
    HEAP32[bodyBytes >> 2] = lengthBytesUTF8(a.body) + 1;
    HEAP32[errorBytes >> 2] = lengthBytesUTF8(a.error || "") + 1;
    return a.status;
});

// Copies the answer's body and error out and forgets it.
EM_JS(void, jsHttpTake, (int id, char* body, int bodySize, char* error, int errorSize), {
    var a = window.snakeHttp[id];
    stringToUTF8(a.body, body, bodySize);
    stringToUTF8(a.error || "", error, errorSize);
    delete window.snakeHttp[id];
});
// clang-format on

class FetchClient : public engine::HttpClient {
public:
    void send(engine::HttpRequest q, Done done) override {
        const int id = next_++;
        waiting_.emplace(id, std::move(done));
        jsHttpSend(id, q.method.c_str(), q.path.c_str(), q.body.c_str(), q.token.c_str());
    }

    void poll() override {
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            int bodyBytes = 0, errorBytes = 0;
            const int status = jsHttpStatus(it->first, &bodyBytes, &errorBytes);
            if (status < 0) {
                ++it;
                continue;
            }
            std::string body(static_cast<std::size_t>(bodyBytes), '\0'),
                error(static_cast<std::size_t>(errorBytes), '\0');
            jsHttpTake(it->first, body.data(), bodyBytes, error.data(), errorBytes);
            body.resize(body.size() - 1);
            error.resize(error.size() - 1);
            Done done = std::move(it->second);
            it = waiting_.erase(it);
            done({status, std::move(body), std::move(error)});
        }
    }

private:
    int next_ = 1;
    std::map<int, Done> waiting_;
};

}  // namespace

std::unique_ptr<engine::HttpClient> makeFetchClient() { return std::make_unique<FetchClient>(); }

}  // namespace platform::web
