/*
 * Builds the JSON text of two replies from a SystemReader's SysInfo. maquina_reply reads the facts
 * already there; leitura_sistema_reply refreshes processor use, memory and the program's own
 * process first.
 */
#include "lib/system_commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace korvex {

std::string maquina_reply(const SystemReader& system) {
    const SysInfo& info = system.reader;
    std::size_t n = info.cpus.size();
    std::string cpu;
    if (n > 0) {
        std::string_view brand = info.cpus.front().brand;
        // The brand is trimmed of surrounding whitespace; a blank brand leaves `cpu` empty.
        auto first = brand.find_first_not_of(" \t\r\n\v\f");
        auto last = brand.find_last_not_of(" \t\r\n\v\f");
        if (first != std::string_view::npos) cpu = brand.substr(first, last - first + 1);
    }
    // Taken from the first processor, e.g. 3600 MHz gives 3.6; 0 when no processor is listed.
    double ghz = n > 0 ? static_cast<double>(info.cpus.front().mhz) / 1000.0 : 0.0;

    std::string out = "{\"cpu\":";
    // The replace handler makes nlohmann replace invalid UTF-8 instead of throwing.
    out += nlohmann::json(cpu).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += ",\"nucleos\":";
    // An unknown physical core count is written as JSON null.
    out += info.physical_cores ? std::to_string(*info.physical_cores) : "null";
    out += ",\"threads\":" + std::to_string(n);
    out += ",\"ghz\":" + json_f64(ghz);
    out += ",\"ram_total\":" + std::to_string(info.total_memory) + "}";
    return out;
}

std::string leitura_sistema_reply(SystemReader& system) {
    SysInfo& info = system.reader;
    refresh_cpu_usage(info);
    refresh_memory(info);
    // At least 1, so the division below never divides by zero.
    float processors = static_cast<float>(std::max<std::size_t>(info.cpus.size(), 1));
    float cpu_proc = 0.0f;
    u64 mem_proc = 0;
    // Without the program's own pid, both process figures stay 0.
    if (system.own_pid) {
        refresh_process(info, *system.own_pid);
        if (const ProcessEntry* own = find_process(info, *system.own_pid)) {
            // Divided by the processor count and capped at 100; 350 on 8 processors gives 43.75.
            cpu_proc = std::min(own->cpu_usage / processors, 100.0f);
            mem_proc = own->memory;
        }
    }
    std::string out = "{\"cpu_proc\":" + json_f32(cpu_proc);
    out += ",\"cpu_total\":" + json_f32(info.global_cpu_usage);
    out += ",\"mem_proc\":" + std::to_string(mem_proc);
    out += ",\"mem_total\":" + std::to_string(info.total_memory) + "}";
    return out;
}

}  // namespace korvex
