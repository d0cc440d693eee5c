// Readings of the machine and of the program's own process, taken from /proc and sysfs:
// processor name, cores and clock, memory, and processor and memory use.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/types.h"

namespace korvex {

// Where the readings come from; tests point these at fixture trees.
struct SystemPaths {
    std::string proc = "/proc";
    std::string sys = "/sys";
};

struct CpuEntry {
    std::string brand;
    u64 mhz = 0;
};

// Jiffies of the machine-wide "cpu" line of /proc/stat.
struct CpuTimes {
    u64 idle = 0;
    u64 total = 0;
};

struct ProcessEntry {
    float cpu_usage = 0.0f;  // percent of one processor
    u64 memory = 0;          // resident bytes
    u64 last_ticks = 0;      // utime + stime at the previous refresh
    u64 last_machine_total = 0;
};

// The system-information reader's state.
struct SysInfo {
    SystemPaths paths;
    std::vector<CpuEntry> cpus;
    std::optional<u32> physical_cores;
    float global_cpu_usage = 0.0f;  // percent, since the previous processor refresh
    CpuTimes last_times;
    u64 total_memory = 0;
    std::unordered_map<u32, ProcessEntry> processes;
};

// Processor list (brand and clock of every logical processor), first processor-use sample
// and memory figures; processes are not read.
SysInfo create_sysinfo(SystemPaths paths = {});
// Machine-wide processor use since the previous refresh; clocks are not re-read.
void refresh_cpu_usage(SysInfo& info);
void refresh_memory(SysInfo& info);
// Creates or updates only the entry of pid; a process that is gone loses its entry.
void refresh_process(SysInfo& info, u32 pid);
const ProcessEntry* find_process(const SysInfo& info, u32 pid);

// The `system` field of AppState, behind its own mutex there.
struct SystemReader {
    std::optional<u32> own_pid;
    SysInfo reader;
};

SystemReader make_system_reader(SystemPaths paths = {});

}  // namespace korvex
