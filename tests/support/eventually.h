// A bounded wait for a condition another thread brings about.
#pragma once

#include <chrono>
#include <thread>

namespace korvex::fixtures {

// Waits up to a minute for `done`: a regression fails the test instead of hanging it.
template <class Done>
bool eventually(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace korvex::fixtures
