/*
 * Sizes the two asio thread pools at startup and joins both when the runtime is destroyed.
 */
#include "platform/async_runtime.h"

#include <thread>

namespace korvex {

namespace {
unsigned logical_processors() {
    unsigned n = std::thread::hardware_concurrency();
    // An unknown count (0) counts as one processor.
    return n == 0 ? 1 : n;
}
}  // namespace

// A count of 0 chooses the default size.
AsyncRuntime::AsyncRuntime(unsigned workers_count, unsigned blocking_count)
    : workers(workers_count ? workers_count : logical_processors()),
      blocking(blocking_count ? blocking_count : 4 * logical_processors()) {}

AsyncRuntime::~AsyncRuntime() {
    // This waits for the work already posted to each pool to finish.
    workers.join();
    blocking.join();
}

}  // namespace korvex
