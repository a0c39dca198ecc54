// An HTTP client the game asks without knowing whose it is: natively a packaged library's, in
// the browser the page's fetch. Requests go to one server's address, given when the client is
// made; answers come back on the game's own thread, from poll().
#pragma once

#include <functional>
#include <string>

namespace engine {

struct HttpRequest {
    std::string method;  // GET, POST or PUT
    std::string path;    // from the server's root: /api/v1/...
    std::string body;    // JSON, or empty
    std::string token;   // sent as a bearer token when not empty
};

struct HttpReply {
    int status = 0;  // 0: no answer at all (no connection, a timeout)
    std::string body;
    std::string error;  // why there was no answer
};

class HttpClient {
public:
    using Done = std::function<void(const HttpReply&)>;
    virtual ~HttpClient() = default;
    // Starts a request; `done` is called from a later poll(), never from send().
    virtual void send(HttpRequest request, Done done) = 0;
    // Calls `done` of every request that has finished since the last poll.
    virtual void poll() = 0;
};

}  // namespace engine
