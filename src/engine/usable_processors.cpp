/*
 * Counts the processors this process may use. It starts from the CPUs in its affinity mask and
 * lowers that to the smallest CPU quota found on its cgroup v2 path or any group above it. Each
 * level's quota is read from its cpu.max line as quota over period, rounded up.
 */
#include "engine/usable_processors.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace korvex {
namespace {

// Reads one decimal number after any spaces or tabs and moves text past it, so two calls read the
// quota and then the period; gives nothing if no digits come first.
std::optional<unsigned long long> number_at(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// The CPUs of the affinity mask, or what the system reports when it cannot be read.
unsigned affinity_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// The smallest quota of the process's cgroup v2 and the groups above it; nothing when none
// sets one (or there is no cgroup v2).
std::optional<unsigned> cgroup_processors() {
    std::ifstream cgroups("/proc/self/cgroup");
    std::string path;
    for (std::string line; std::getline(cgroups, line);)
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::optional<unsigned> least;
    for (;;) {
        std::ifstream file("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max");
        std::string line;
        if (file && std::getline(file, line))
            if (const auto quota = cpu_max_processors(line); quota && (!least || *quota < *least))
                least = quota;
        if (path == "/") return least;
        // Drops the last path component but keeps at least "/": "/a/b" becomes "/a", then "/", and
        // the loop ends once the root's file has been read.
        path.erase(std::max<std::size_t>(1, path.rfind('/')));
    }
}

}  // namespace

std::optional<unsigned> cpu_max_processors(std::string_view line) {
    if (line.rfind("max", 0) == 0) return std::nullopt;
    const auto quota = number_at(line);
    const auto period = number_at(line);
    if (!quota || !period || *period == 0 || *quota == 0) return std::nullopt;
    // Rounds up: quota 150000 with period 100000 gives 1 plus 1 for the remainder, so 2
    // processors; the result is capped at 65536.
    const unsigned long long whole = *quota / *period + (*quota % *period != 0);
    return static_cast<unsigned>(std::min<unsigned long long>(whole, 1u << 16));
}

unsigned usable_processors() {
    const unsigned affinity = affinity_processors();
    const std::optional<unsigned> quota = cgroup_processors();
    return quota ? std::max(1u, std::min(affinity, *quota)) : affinity;
}

}  // namespace korvex
