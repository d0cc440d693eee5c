#include "engine/update_crew.h"

#include <system_error>

#include "engine/primitives.h"

namespace korvex {
namespace {

constexpr u32 kIndexBits = 20;
constexpr u64 kIndexMask = (u64{1} << kIndexBits) - 1;
constexpr u32 kRoundShift = 2 * kIndexBits;
constexpr u64 kRoundMask = (u64{1} << (64 - kRoundShift)) - 1;
// Pause rounds a helper spins before it sleeps on the bell: about a change's length, so
// that a helper is awake for the next change of a busy stage and asleep in a quiet one.
constexpr u32 kSpinRounds = 4096;

u64 pack(u64 round, u64 tasks, u64 next) {
    return (round & kRoundMask) << kRoundShift | tasks << kIndexBits | next;
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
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

void UpdateCrew::ring(bool quit) {
    {
        std::lock_guard lock(mutex_);
        if (quit) quit_.store(true, std::memory_order_relaxed);
        bell_.fetch_add(1, std::memory_order_release);
    }
    rang_.notify_all();
}

bool UpdateCrew::claim(u64& ticket, u32& index) {
    for (;;) {
        const u64 next = ticket & kIndexMask;
        const u64 tasks = (ticket >> kIndexBits) & kIndexMask;
        if (next >= tasks) return false;
        if (ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            index = static_cast<u32>(next);
            ticket += 1;  // the word as this claim left it, for the next try
            return true;
        }
    }
}

void UpdateCrew::run_claimed(u32 index) {
    call_(task_, index);
    finished_.fetch_add(1, std::memory_order_release);
}

void UpdateCrew::serve() {
    // Not the bell as found when the thread starts: it may start after rings, even the last.
    u32 heard = 0;
    for (;;) {
        u32 now = bell_.load(std::memory_order_acquire);
        for (u32 spin = 0; now == heard && spin < kSpinRounds; ++spin) {
            relax();
            now = bell_.load(std::memory_order_acquire);
        }
        if (now == heard) {
            std::unique_lock lock(mutex_);
            rang_.wait(lock, [&] { return bell_.load(std::memory_order_acquire) != heard; });
            now = bell_.load(std::memory_order_acquire);
        }
        heard = now;
        if (quit_.load(std::memory_order_relaxed)) return;  // seen with the ring
        u64 ticket = ticket_.load(std::memory_order_acquire);
        // A claim succeeds only on the round's own word, and the round cannot end before
        // the claimed task has, so task_ and call_ are that round's.
        for (u32 index; claim(ticket, index);) run_claimed(index);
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
    for (u32 index; claim(ticket, index);) run_claimed(index);
    while (finished_.load(std::memory_order_acquire) != tasks) relax();
}

}  // namespace korvex
