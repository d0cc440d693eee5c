// The process's resident memory and a way to leave free pages inside the allocator's
// arenas, for the tests of what gives memory back to the system.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace korvex::fixtures {

// Resident bytes of this process (VmRSS), or -1 when they cannot be read.
inline long long resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    }
    return -1;
}

// `count` written blocks of `size` bytes, of which every other one is freed again: pages of
// the arena that are free, resident, and walled in by held blocks on both sides, so the arena
// cannot shrink past them. Answers the held blocks, for free_blocks.
inline std::vector<void*> blocks_with_holes(std::size_t count, std::size_t size) {
    std::vector<void*> all;
    for (std::size_t i = 0; i < count; ++i) {
        all.push_back(std::malloc(size));
        std::memset(all.back(), 1, size);
    }
    std::vector<void*> held;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            std::free(all[i]);
        } else {
            held.push_back(all[i]);
        }
    }
    return held;
}

inline void free_blocks(std::vector<void*>& blocks) {
    for (void* block : blocks) std::free(block);
    blocks.clear();
}

}  // namespace korvex::fixtures
