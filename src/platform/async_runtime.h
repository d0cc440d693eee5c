// The asynchronous runtime: one worker per logical processor for the commands and a
// blocking pool for their heavy parts.
#pragma once

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace korvex {

struct AsyncRuntime {
    explicit AsyncRuntime(unsigned workers = 0, unsigned blocking = 0);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    asio::thread_pool workers;
    asio::thread_pool blocking;
};

// Runs fn on the blocking pool.
template <class F>
void spawn_blocking(AsyncRuntime& rt, F&& fn) {
    asio::post(rt.blocking, std::forward<F>(fn));
}

}  // namespace korvex
