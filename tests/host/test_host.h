// The browser test host: the real back end behind a loopback HTTP server that serves the
// embedded page, runs the page's commands (POST /cmd), streams its events (GET /events,
// Server-Sent Events) and answers the shell operations, every request carrying the run's
// random token. Test-only endpoints let a journey read what the page asked of the shell.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "host_shell.h"

namespace korvex::testhost {

struct HostOptions {
    std::string documents;  // shell.path.documents; empty: the user's Documents folder
    unsigned command_threads = 8;
    std::chrono::milliseconds request_timeout{
        30'000};                                    // to read a request, and to write its answer
    std::chrono::milliseconds ping_period{15'000};  // comment lines on idle event streams
    std::size_t max_connections = 64;
    bool handle_signals = false;  // SIGINT and SIGTERM end the host (code 128 + signal)
    bool log = false;             // one line per request on stderr
};

struct TestHost;

// Destroying a host that still serves ends it with code 0 first.
void destroy_test_host(TestHost* host);
struct TestHostDeleter {
    void operator()(TestHost* host) const { destroy_test_host(host); }
};
using TestHostPtr = std::unique_ptr<TestHost, TestHostDeleter>;

// Binds 127.0.0.1 on a port the system chooses and starts serving. Throws when the
// socket cannot be bound.
TestHostPtr start_test_host(HostOptions options);

unsigned short test_host_port(const TestHost& host);
const std::string& test_host_token(const TestHost& host);
HostShell& test_host_shell(TestHost& host);

// Asks the host to end with that code (the first request wins). Any thread.
void request_host_exit(TestHost& host, int code);

// Waits for the end, stops every run, task and thread, and returns the exit code. A
// teardown that takes longer than `limit` ends the process with that code instead.
int wait_test_host(TestHost& host, std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace korvex::testhost
