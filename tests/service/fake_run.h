// A stand-in for the engine's run that tests steer: it publishes progress until it is
// released or stopped, then ends the way the test asked.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/run.h"
#include "service/tab_run.h"

namespace korvex::testing {

// Waits for a condition, giving up after a time-out so a broken test fails instead of
// hanging.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

enum class FakeEnd {
    Final,         // publishes `final_phase` (6 when stopped) and `result`
    Throw,         // throws in the middle of the run
    NoFinalPhase,  // returns while the published phase is still 2
};

// What the worker was handed, without the run block.
struct SeenRequest {
    std::optional<std::vector<GameMask>> wheel;
    RunTuning tuning;
    ParamsDto params;
    bool rule_on_wheel = false;
    bool anneal = false;
    SharedRun* shared = nullptr;
};

struct FakeRun {
    // Set before the start; read by the worker.
    FakeEnd end = FakeEnd::Final;
    Phase final_phase = Phase::Concluido;
    std::vector<GameMask> result;
    std::optional<bool> validated = true;  // the final validation's verdict on `result`

    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::atomic<bool> saw_stop{false};

    std::mutex mutex;
    std::vector<SeenRequest> seen;

    std::vector<SeenRequest> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

inline void publish(SharedRun& run, const std::function<void(RunStatus&)>& change) {
    std::lock_guard lock(run.mutex);
    change(run.status);
}

// The worker body; holds the fake only (never the tab).
inline RunFunction fake_run(std::shared_ptr<FakeRun> fake) {
    return [fake](RunRequest request) {
        fake->started.fetch_add(1);
        {
            std::lock_guard lock(fake->mutex);
            fake->seen.push_back({request.wheel, request.tuning, request.params,
                                  request.rule_on_wheel, request.anneal, request.shared.get()});
        }
        SharedRun& run = *request.shared;
        u64 step = 0;
        publish(run, [](RunStatus& s) { s.phase = Phase::Construindo; });
        while (!run.stop_requested.load() && !fake->release.load()) {
            ++step;
            publish(run, [step](RunStatus& s) {
                s.phase = Phase::Reduzindo;
                s.elapsed = Duration{0, static_cast<u32>(step * 1'000'000)};
                s.total = 100 + step;
                s.uncovered = step;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (step > 900) step = 0;
        }
        const bool stopped = run.stop_requested.load();
        fake->saw_stop.store(stopped);
        fake->ended.fetch_add(1);
        switch (fake->end) {
            case FakeEnd::Throw:
                throw std::runtime_error("falha no meio do cálculo");
            case FakeEnd::NoFinalPhase:
                publish(run, [fake](RunStatus& s) { s.best_wheel = fake->result; });
                return;
            case FakeEnd::Final:
                publish(run, [&](RunStatus& s) {
                    s.phase = stopped ? Phase::Interrompido : fake->final_phase;
                    s.best_wheel = fake->result;
                    s.best = fake->result.size();
                    s.total = fake->result.size();
                    s.validated = fake->validated;
                });
                return;
        }
    };
}

}  // namespace korvex::testing
