#include "engine/update_crew.h"

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <system_error>

#include "engine/primitives.h"

namespace korvex {
namespace {

constexpr u32 kIndexBits = 20;
constexpr u64 kIndexMask = (u64{1} << kIndexBits) - 1;
constexpr u32 kRoundShift = 2 * kIndexBits;
constexpr u64 kRoundMask = (u64{1} << (64 - kRoundShift)) - 1;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A waiting thread, helper or owner, first spins a few pause rounds, then gives its processor
// to any other thread that wants it for a short while, and then sleeps: a stage that shares
// one change after another keeps its crew awake, and a crew that outnumbers the processors
// it gets never burns one waiting.
constexpr u32 kPauseRounds = 256;
constexpr auto kYieldFor = std::chrono::microseconds(50);

template <class Ready>
bool wait_briefly(Ready&& ready) {
    for (u32 spin = 0; spin < kPauseRounds; ++spin) {
        if (ready()) return true;
        relax();
    }
    const auto until = std::chrono::steady_clock::now() + kYieldFor;
    do {
        if (ready()) return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}

u64 pack(u64 round, u64 tasks, u64 next) {
    return (round & kRoundMask) << kRoundShift | tasks << kIndexBits | next;
}

}  // namespace

UpdateCrew::UpdateCrew(unsigned helpers) {
    threads_.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break;  // no thread to be had: the crew is smaller
        }
    }
}

UpdateCrew::~UpdateCrew() {
    ring(true);
    for (std::thread& t : threads_) t.join();
}

u64 UpdateCrew::helpers_cpu_ns() {
    u64 total = 0;
    for (std::thread& t : threads_) {
        clockid_t clock;
        timespec used{};
        if (pthread_getcpuclockid(t.native_handle(), &clock) == 0 &&
            clock_gettime(clock, &used) == 0)
            total +=
                static_cast<u64>(used.tv_sec) * 1'000'000'000u + static_cast<u64>(used.tv_nsec);
    }
    return total;
}

void UpdateCrew::ring(bool quit) {
    {
        std::lock_guard lock(mutex_);
        if (quit) quit_.store(true, std::memory_order_relaxed);
        bell_.fetch_add(1, std::memory_order_release);
    }
    rang_.notify_all();
}

bool UpdateCrew::claim(u64& ticket, u32& index, u32& tasks_of_round) {
    for (;;) {
        const u64 next = ticket & kIndexMask;
        const u64 tasks = (ticket >> kIndexBits) & kIndexMask;
        if (next >= tasks) return false;
        if (ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            index = static_cast<u32>(next);
            tasks_of_round = static_cast<u32>(tasks);
            ticket += 1;  // the word as this claim left it, for the next try
            return true;
        }
    }
}

void UpdateCrew::run_claimed(u32 index, u32 tasks) {
    call_(task_, index);
    // The last task wakes the owner if it went to sleep; seq_cst on both sides, so that
    // either the owner sees this count before it sleeps or this sees the owner asleep.
    if (finished_.fetch_add(1, std::memory_order_seq_cst) + 1 == tasks &&
        owner_asleep_.load(std::memory_order_seq_cst)) {
        { std::lock_guard lock(mutex_); }
        done_.notify_one();
    }
}

void UpdateCrew::serve() {
    // Not the bell as found when the thread starts: it may start after rings, even the last.
    u32 heard = 0;
    for (;;) {
        u32 now = heard;
        if (!wait_briefly([&] { return (now = bell_.load(std::memory_order_acquire)) != heard; })) {
            std::unique_lock lock(mutex_);
            rang_.wait(lock, [&] { return bell_.load(std::memory_order_acquire) != heard; });
            now = bell_.load(std::memory_order_acquire);
        }
        heard = now;
        if (quit_.load(std::memory_order_relaxed)) return;  // seen with the ring
        u64 ticket = ticket_.load(std::memory_order_acquire);
        // A claim succeeds only on the round's own word, and the round cannot end before
        // the claimed task has, so task_ and call_ are that round's.
        for (u32 index, tasks; claim(ticket, index, tasks);) run_claimed(index, tasks);
    }
}

void UpdateCrew::run_erased(u32 tasks, void* task, Call call) {
    if (tasks > kIndexMask) internal_error("tarefas demais para a equipe de atualizacao");
    if (tasks == 0) return;
    task_ = task;
    call_ = call;
    finished_.store(0, std::memory_order_relaxed);
    ++round_;
    ticket_.store(pack(round_, tasks, 0), std::memory_order_release);
    if (!threads_.empty()) ring(false);
    u64 ticket = ticket_.load(std::memory_order_acquire);
    for (u32 index, of; claim(ticket, index, of);) run_claimed(index, of);
    auto all_done = [&] { return finished_.load(std::memory_order_acquire) == tasks; };
    if (wait_briefly(all_done)) return;
    owner_asleep_.store(true, std::memory_order_seq_cst);
    if (finished_.load(std::memory_order_seq_cst) != tasks) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, all_done);
    }
    owner_asleep_.store(false, std::memory_order_relaxed);
}

}  // namespace korvex
