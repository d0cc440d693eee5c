/*
 * Reads processor, memory and per-process figures from text files under the proc and sys roots of
 * SystemPaths, so tests can aim it at fixture trees. create_sysinfo parses cpuinfo once for the
 * processor list, clocks and physical cores, and stores a first /proc/stat sample.
 * refresh_cpu_usage turns the difference from that sample into a percentage and then replaces the
 * sample. refresh_process measures a process's ticks against that same stored sample, so
 * refresh_cpu_usage has to run between two refresh_process calls for the process to show any use.
 * Unreadable or malformed files yield nullopt or zero, or leave the previous figure in place.
 */
#include "platform/system_reader.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace korvex {

namespace {

// Returns the whole file as bytes, or nullopt when it cannot be opened or the read fails; an empty
// file gives an empty string, not nullopt.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Strips spaces, tabs, CR and LF from both ends; a string of blanks only becomes empty.
std::string_view trim_blanks(std::string_view s) {
    const char* blanks = " \t\r\n";
    auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// Reads the leading decimal digits after trimming and ignores whatever follows them, so "42 kB"
// gives 42. An empty string, a sign, a non-digit start or a value beyond 64 bits gives nullopt.
std::optional<u64> parse_u64(std::string_view s) {
    s = trim_blanks(s);
    u64 value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end == s.data()) return std::nullopt;
    return value;
}

// One "key : value" block of /proc/cpuinfo per logical processor.
using CpuinfoBlock = std::vector<std::pair<std::string, std::string>>;

// A blank line ends a block, and only blocks carrying a "processor" key are kept. Lines without a
// colon are skipped, and keys and values are trimmed, so "model name\t: X" becomes ("model name",
// "X").
std::vector<CpuinfoBlock> parse_cpuinfo(const std::string& text) {
    std::vector<CpuinfoBlock> blocks;
    CpuinfoBlock current;
    std::istringstream lines(text);
    std::string line;
    auto flush = [&] {
        bool is_processor = std::any_of(current.begin(), current.end(),
                                        [](const auto& kv) { return kv.first == "processor"; });
        if (is_processor) blocks.push_back(std::move(current));
        current.clear();
    };
    while (std::getline(lines, line)) {
        if (trim_blanks(line).empty()) {
            flush();
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        current.emplace_back(std::string(trim_blanks(std::string_view(line).substr(0, colon))),
                             std::string(trim_blanks(std::string_view(line).substr(colon + 1))));
    }
    // The last block may have no blank line after it, so it is flushed here.
    flush();
    return blocks;
}

// Returns the first value for key in the block, or null; the pointer lives as long as the block.
const std::string* field(const CpuinfoBlock& block, std::string_view key) {
    for (const auto& [k, v] : block)
        if (k == key) return &v;
    return nullptr;
}

std::string cpu_dir(const SystemPaths& paths, const std::string& index) {
    return paths.sys + "/devices/system/cpu/cpu" + index;
}

// The rated clock from cpufreq when the kernel exposes it; the momentary "cpu MHz" of
// /proc/cpuinfo otherwise.
u64 cpu_mhz(const SystemPaths& paths, const CpuinfoBlock& block, const std::string& index) {
    // cpuinfo_max_freq is in kHz, so 3600000 gives 3600 MHz. A zero or unparsable value falls
    // through to cpuinfo.
    if (auto khz = read_file(cpu_dir(paths, index) + "/cpufreq/cpuinfo_max_freq"))
        if (auto value = parse_u64(*khz); value && *value > 0) return *value / 1000;
    if (const auto* mhz = field(block, "cpu MHz")) {
        auto text = trim_blanks(*mhz);
        // Only the integer part is kept: "2893.432" gives 2893.
        return parse_u64(text.substr(0, text.find('.'))).value_or(0);
    }
    return 0;
}

// Counts distinct (package, core) pairs, so sibling threads of one core count once: eight logical
// processors in pairs on one package give 4. The sysfs topology is tried first. If any processor
// lacks it, every processor is counted again from cpuinfo's "physical id" and "core id", and one
// missing there gives nullopt.
std::optional<u32> count_physical_cores(const SystemPaths& paths,
                                        const std::vector<CpuinfoBlock>& blocks) {
    if (blocks.empty()) return std::nullopt;
    std::set<std::pair<u64, u64>> cores;
    bool topology = true;
    for (const auto& block : blocks) {
        const auto* index = field(block, "processor");
        auto dir = cpu_dir(paths, index ? *index : "") + "/topology/";
        auto package = read_file(dir + "physical_package_id");
        auto core = read_file(dir + "core_id");
        auto p = package ? parse_u64(*package) : std::nullopt;
        auto c = core ? parse_u64(*core) : std::nullopt;
        if (!p || !c) {
            topology = false;
            break;
        }
        cores.emplace(*p, *c);
    }
    if (topology) return static_cast<u32>(cores.size());
    // Pairs gathered before the sysfs attempt failed must not mix with the cpuinfo ones.
    cores.clear();
    for (const auto& block : blocks) {
        const auto* package = field(block, "physical id");
        const auto* core = field(block, "core id");
        auto p = package ? parse_u64(*package) : std::nullopt;
        auto c = core ? parse_u64(*core) : std::nullopt;
        if (!p || !c) return std::nullopt;
        cores.emplace(*p, *c);
    }
    return static_cast<u32>(cores.size());
}

// Only the first, machine-wide line is read. idle counts idle plus iowait, and total is the sum of
// the eight fields.
std::optional<CpuTimes> read_cpu_times(const SystemPaths& paths) {
    auto text = read_file(paths.proc + "/stat");
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string label;
    in >> label;
    if (label != "cpu") return std::nullopt;
    // user nice system idle iowait irq softirq steal; guest time is already inside user.
    u64 values[8] = {};
    // A field that cannot be read counts 0. Once one read fails the stream stays failed, so every
    // later field is 0 too.
    for (auto& value : values)
        if (!(in >> value)) value = 0;
    CpuTimes times;
    times.idle = values[3] + values[4];
    for (u64 value : values) times.total += value;
    return times;
}

// MemTotal is given in kB: "MemTotal:  16318504 kB" gives 16318504 × 1024 bytes. A file without
// that line, or with an unreadable number, gives nullopt.
std::optional<u64> read_total_memory(const SystemPaths& paths) {
    auto text = read_file(paths.proc + "/meminfo");
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("MemTotal:")) continue;
        auto rest = trim_blanks(std::string_view(line).substr(9));
        auto kb = parse_u64(rest.substr(0, rest.find(' ')));
        if (!kb) return std::nullopt;
        return *kb * 1024;
    }
    return std::nullopt;
}

// utime + stime in clock ticks, from /proc/<pid>/stat (the name may hold spaces and
// parentheses, so fields are counted after the last ')').
std::optional<u64> read_process_ticks(const SystemPaths& paths, u32 pid) {
    auto text = read_file(paths.proc + "/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream in(text->substr(close + 1));
    std::string token;
    u64 utime = 0, stime = 0;
    // Field 3 (state) is the first token; utime and stime are fields 14 and 15.
    for (int field_no = 3; field_no <= 15; ++field_no) {
        // A stat line with fewer than 15 fields gives nullopt; a utime or stime that is not a
        // number counts 0.
        if (!(in >> token)) return std::nullopt;
        if (field_no == 14) utime = parse_u64(token).value_or(0);
        if (field_no == 15) stime = parse_u64(token).value_or(0);
    }
    return utime + stime;
}

// statm's second field is resident pages, multiplied by the page size (4096 when sysconf gives
// none), so 2500 pages are 10,240,000 bytes.
std::optional<u64> read_process_memory(const SystemPaths& paths, u32 pid) {
    auto text = read_file(paths.proc + "/" + std::to_string(pid) + "/statm");
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    u64 size = 0, resident = 0;
    if (!(in >> size >> resident)) return std::nullopt;
    long page = sysconf(_SC_PAGESIZE);
    return resident * static_cast<u64>(page > 0 ? page : 4096);
}

}  // namespace

// The processor list follows cpuinfo block order, one entry per logical processor, with each clock
// read now and never again. Empty or missing cpuinfo gives no processors and no core count. The
// stored /proc/stat sample is the base of the first refresh_cpu_usage, so that first reading
// covers the time since creation.
SysInfo create_sysinfo(SystemPaths paths) {
    SysInfo info;
    info.paths = std::move(paths);
    auto blocks = parse_cpuinfo(read_file(info.paths.proc + "/cpuinfo").value_or(""));
    for (const auto& block : blocks) {
        const auto* index = field(block, "processor");
        const auto* brand = field(block, "model name");
        info.cpus.push_back({brand ? *brand : "", cpu_mhz(info.paths, block, *index)});
    }
    info.physical_cores = count_physical_cores(info.paths, blocks);
    info.last_times = read_cpu_times(info.paths).value_or(CpuTimes{});
    refresh_memory(info);
    return info;
}

// Example: between samples total grows by 1000 and idle by 750, giving (1000 − 750) / 1000 × 100 =
// 25. Counters that did not grow give a zero delta, and a zero total gives 0 instead of a
// division. An unreadable stat leaves both the figure and the sample unchanged.
void refresh_cpu_usage(SysInfo& info) {
    auto now = read_cpu_times(info.paths);
    if (!now) return;
    u64 total = now->total > info.last_times.total ? now->total - info.last_times.total : 0;
    u64 idle = now->idle > info.last_times.idle ? now->idle - info.last_times.idle : 0;
    info.global_cpu_usage =
        total == 0 ? 0.0f
                   : static_cast<float>(static_cast<double>(total - std::min(idle, total)) /
                                        static_cast<double>(total) * 100.0);
    // The new sample becomes the base of the next call and of refresh_process.
    info.last_times = *now;
}

void refresh_memory(SysInfo& info) {
    // On failure the previous figure is kept.
    if (auto total = read_total_memory(info.paths)) info.total_memory = *total;
}

// A process whose stat or statm cannot be read, as when it has ended, loses its entry. A new entry
// reads 0 the first time, since there is no earlier sample to compare with.
void refresh_process(SysInfo& info, u32 pid) {
    auto ticks = read_process_ticks(info.paths, pid);
    auto memory = read_process_memory(info.paths, pid);
    if (!ticks || !memory) {
        info.processes.erase(pid);
        return;
    }
    // The process's time is measured against the machine's time since its previous
    // refresh: the jiffies of all processors divided by their count give the interval in
    // the same ticks as utime and stime, without a wall clock.
    u64 machine_total = info.last_times.total;
    auto [it, first] = info.processes.try_emplace(pid);
    ProcessEntry& entry = it->second;
    if (first) {
        entry.cpu_usage = 0.0f;
    } else {
        // Example: 50 ticks used while the machine's total grew by 800 jiffies over 4 processors
        // gives 50 × 4 / 800 × 100 = 25 percent of one processor. With no new machine sample since
        // the last call, elapsed is 0 and the use reads 0.
        u64 used = *ticks > entry.last_ticks ? *ticks - entry.last_ticks : 0;
        u64 elapsed =
            machine_total > entry.last_machine_total ? machine_total - entry.last_machine_total : 0;
        // At least 1, so an empty processor list still leaves a usable multiplier.
        double processors = static_cast<double>(std::max<std::size_t>(info.cpus.size(), 1));
        entry.cpu_usage = elapsed == 0 ? 0.0f
                                       : static_cast<float>(static_cast<double>(used) * processors /
                                                            static_cast<double>(elapsed) * 100.0);
    }
    entry.last_ticks = *ticks;
    entry.last_machine_total = machine_total;
    entry.memory = *memory;
}

// The pointer stays valid until refresh_process erases this pid or the SysInfo goes away.
const ProcessEntry* find_process(const SysInfo& info, u32 pid) {
    auto it = info.processes.find(pid);
    return it == info.processes.end() ? nullptr : &it->second;
}

// own_pid is the calling process's id and is always set here.
SystemReader make_system_reader(SystemPaths paths) {
    SystemReader system;
    system.reader = create_sysinfo(std::move(paths));
    system.own_pid = static_cast<u32>(getpid());
    return system;
}

}  // namespace korvex
