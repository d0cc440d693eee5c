// How many processors this process may really use: the CPUs of its affinity mask (taskset,
// a container's cpuset), fewer when its cgroup's CPU quota (cpu.max) allows less. The
// pass workers and the update crew are sized from it, so that they never outnumber the
// processors they can run on.
#pragma once

#include <optional>
#include <string_view>

namespace korvex {

// The processors this process may run on now; at least 1.
unsigned usable_processors();

// The whole processors a cgroup v2 cpu.max line ("QUOTA PERIOD" or "max PERIOD") allows,
// rounded up; nothing when it sets no limit or cannot be read.
std::optional<unsigned> cpu_max_processors(std::string_view line);

}  // namespace korvex
