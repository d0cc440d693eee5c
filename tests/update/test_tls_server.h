// A loopback HTTPS server for the updater's tests: a certificate for 127.0.0.1 made at start,
// one connection at a time, canned responses by path.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvex::update::testing {

struct TestResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    bool chunked = false;                 // no Content-Length, chunked framing instead
    std::optional<std::size_t> cut_at{};  // close the connection after this many body bytes
    std::size_t piece = 4096;             // body bytes per write (one TLS record each)
    bool stall = false;                   // read the request, then never answer
    std::chrono::milliseconds pause{0};   // between two pieces of the body
};

struct TestRequest {
    std::string target;
    std::map<std::string, std::string> headers;  // lower-case names
};

struct TestServer {
    // Its certificate names the server by `alt_name` (a subjectAltName entry).
    explicit TestServer(const std::string& alt_name = "IP:127.0.0.1");
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void route(const std::string& path, TestResponse response);
    std::vector<TestRequest> requests();
    std::string url(const std::string& path) const;

    std::string folder;   // temporary folder of this server, removed with it
    std::string ca_file;  // its self-signed certificate, to be trusted by the client
    int port = 0;

private:
    void serve();
    void answer(SSL* ssl);

    SSL_CTX* ctx = nullptr;
    int listener = -1;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, TestResponse> routes;
    std::vector<TestRequest> seen;
    std::thread thread;
};

}  // namespace korvex::update::testing
