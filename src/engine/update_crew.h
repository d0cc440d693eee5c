// A few threads that share the formation updates of one change of a large engine with the
// engine's own thread. They live as long as their owner and are joined when the owner drops
// the crew. A waiting thread (a helper between changes, the owner for the last task of a
// change) spins and yields only briefly and then sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/types.h"

namespace korvex {

// Engine changes that touch this many formations or more are shared with the crew: below,
// waking it costs more than it saves.
inline constexpr u64 kCrewFrom = u64{1} << 14;

class UpdateCrew {
public:
    // helpers threads besides the caller; fewer when the system gives fewer.
    explicit UpdateCrew(unsigned helpers);
    ~UpdateCrew();
    UpdateCrew(const UpdateCrew&) = delete;
    UpdateCrew& operator=(const UpdateCrew&) = delete;

    // The processor time the helpers have used so far, in nanoseconds.
    u64 helpers_cpu_ns();

    // The caller and the helpers together.
    unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // task(i) once for every i in [0, tasks), on the caller and the helpers; returns when
    // all have ended, and everything they wrote is then seen by the caller. task must not
    // throw. A helper that wakes late finds the tasks taken and waits again.
    template <class Task>
    void run(u32 tasks, Task& task) {
        run_erased(tasks, &task, [](void* t, u32 i) { (*static_cast<Task*>(t))(i); });
    }

private:
    using Call = void (*)(void*, u32);
    void run_erased(u32 tasks, void* task, Call call);
    void serve();
    void ring(bool quit);
    // Takes the next task of the round in ticket (the word last seen), and that round's
    // task count; false when none is left.
    bool claim(u64& ticket, u32& index, u32& tasks_of_round);
    // Runs a claimed task of a round of `tasks` tasks.
    void run_claimed(u32 index, u32 tasks);

    // The round (high 24 bits), its number of tasks (middle 20) and the next task (low 20)
    // in one word, so that a claim never pairs one round's counter with another's tasks.
    std::atomic<u64> ticket_{0};
    std::atomic<u32> finished_{0};
    // Rung once per round and once to quit, always under mutex_, so that a helper that
    // looked at it under the mutex before it sleeps cannot miss a ring.
    std::atomic<u32> bell_{0};
    std::mutex mutex_;
    std::condition_variable rang_;
    // The owner sleeps on done_ for the last task of a round once it has waited briefly.
    std::condition_variable done_;
    std::atomic<bool> owner_asleep_{false};
    std::atomic<bool> quit_{false};  // set before the last ring
    void* task_ = nullptr;
    Call call_ = nullptr;
    u64 round_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace korvex
