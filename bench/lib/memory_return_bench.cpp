// How much memory the program still holds after its runs have ended and their tabs are
// closed, through the dispatcher alone as the page drives it: open eight tabs of 40/7/4/6,
// run them all at once for four rounds (Full, Rule, Continue, Full) of a few seconds each,
// stopping every run and waiting for its end, then close every tab and read the resident
// memory (the figure the "Sistema" panel shows) a few seconds after the last close, beside
// the bytes the allocator still counts as in use.
//
//     build/bench/lib/memory_return_bench [--tabs N] [--round-secs S] [--settle-secs S]
//                                         [--limit-mb MB] [--v V --k K --t T --m M]
//
// Prints one JSON object; "held_ok" tells whether the resident memory after the close is
// within --limit-mb (150 MB by default). The exit code is 0 either way.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "lib/dispatcher.h"
#include "platform/async_runtime.h"
#include "platform/memory_return.h"
#include "service/app_state.h"
#include "service/tab_watcher.h"

namespace {

using namespace korvex;
using namespace std::chrono_literals;
using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

struct Settings {
    int tabs = 8;
    double round_secs = 4.0;
    double settle_secs = 5.0;
    double limit_mb = 150.0;
    json params = {{"v", 40}, {"k", 7}, {"t", 4}, {"m", 6}};
};

double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return -1.0;
}

struct Session {
    AsyncRuntime runtime;
    AppState st;
    CommandContext ctx{.st = &st, .runtime = &runtime, .events = {}};

    json value(std::string_view name, const json& payload) {
        auto promise = std::make_shared<std::promise<CommandAnswer>>();
        auto future = promise->get_future();
        if (!dispatch_command(ctx, name, payload,
                              [promise](CommandAnswer a) { promise->set_value(a); })) {
            throw std::runtime_error(std::string(name) + ": not dispatched");
        }
        if (future.wait_for(60s) != std::future_status::ready)
            throw std::runtime_error(std::string(name) + ": no answer");
        CommandAnswer a = future.get();
        if (!a.ok) throw std::runtime_error(std::string(name) + ": " + a.text);
        return json::parse(a.text);
    }
};

bool any_running(Session& s, const std::vector<u32>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](u32 id) {
        return s.value("snapshot", {{"aba", id}})["running"].get<bool>();
    });
}

bool closing_done(AppState& st) {
    std::lock_guard lock(st.closing_mutex);
    return std::all_of(st.closing.begin(), st.closing.end(), [](const ClosingThread& c) {
        return c.finished->load(std::memory_order_acquire);
    });
}

// Polls `done` every 20 ms until it holds or `deadline` passes; false on the deadline.
template <class Done>
bool wait_until(Done done, SteadyClock::time_point deadline) {
    while (!done()) {
        if (SteadyClock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

Settings parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--tabs")
            s.tabs = std::atoi(value);
        else if (key == "--round-secs")
            s.round_secs = std::strtod(value, nullptr);
        else if (key == "--settle-secs")
            s.settle_secs = std::strtod(value, nullptr);
        else if (key == "--limit-mb")
            s.limit_mb = std::strtod(value, nullptr);
        else if (key.size() == 3 && key.substr(0, 2) == "--" && s.params.contains(key.substr(2)))
            s.params[std::string(key.substr(2))] = std::atoi(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return s;
}

json run(const Settings& set) {
    Session s;
    std::jthread watcher = start_tab_watcher(s.st, {});
    json report;
    report["params"] = set.params;
    report["tabs"] = set.tabs;
    report["start_rss_mb"] = resident_mb();

    std::vector<u32> ids;
    for (int i = 0; i < set.tabs; ++i) {
        const u32 id = s.value("nova_aba", {{"base", nullptr}});
        s.value("set_params", {{"aba", id}, {"p", set.params}});
        ids.push_back(id);
    }

    double peak = 0.0;
    json rounds = json::array();
    const auto round_time = std::chrono::duration<double>(set.round_secs);
    for (const char* mode : {"Full", "Rule", "Continue", "Full"}) {
        int started = 0;
        for (u32 id : ids) {
            try {
                s.value("start", {{"aba", id}, {"mode", mode}});
                ++started;
            } catch (const std::runtime_error&) {
                // Continue needs a wheel: a tab whose run left none stays idle this round.
            }
        }
        const auto until = SteadyClock::now() + round_time;
        while (SteadyClock::now() < until) {
            peak = std::max(peak, resident_mb());
            std::this_thread::sleep_for(100ms);
        }
        for (u32 id : ids) s.value("stop", {{"aba", id}});
        const bool ended =
            wait_until([&] { return !any_running(s, ids); }, SteadyClock::now() + 120s);
        rounds.push_back({{"mode", mode}, {"started", started}, {"ended", ended}});
    }
    report["rounds"] = rounds;
    report["peak_rss_mb"] = peak;

    for (u32 id : ids) s.value("fechar_aba", {{"aba", id}});
    const auto closed = SteadyClock::now();
    report["teardown_done"] =
        wait_until([&] { return closing_done(s.st); }, closed + std::chrono::seconds(60));
    std::this_thread::sleep_until(closed + std::chrono::duration<double>(set.settle_secs));
    const double held = resident_mb();
    const struct mallinfo2 info = mallinfo2();
    report["settle_secs"] = set.settle_secs;
    report["held_rss_mb"] = held;
    report["allocated_kb"] = static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
    report["free_in_arenas_mb"] = static_cast<double>(info.fordblks) / (1024.0 * 1024.0);
    report["limit_mb"] = set.limit_mb;
    report["held_ok"] = held <= set.limit_mb;
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings set = parse(argc, argv);
    korvex::return_large_blocks_when_freed();  // as the program does at start
    try {
        std::printf("%s\n", run(set).dump().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "memory_return_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
