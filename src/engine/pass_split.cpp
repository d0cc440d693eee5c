/*
 * Splits the range [0, units) of a pass into consecutive pieces and runs each piece on its own
 * thread while the caller waits. A piece that cannot get a thread runs on the caller instead. Any
 * exception a piece throws is captured, and the first one is rethrown after every thread has
 * joined. Worker counts come from an override or the usable processors, clamped to 1..16.
 */
#include "engine/pass_split.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/recount.h"
#include "engine/usable_processors.h"

namespace korvex {

namespace {

constexpr unsigned kMaxPassWorkers = 16;

struct Piece {
    unsigned index;
    u64 first;
    u64 end;
};

}  // namespace

unsigned clamp_pass_workers(unsigned reported) {
    return reported == 0 ? 1 : std::min(reported, kMaxPassWorkers);
}

unsigned pass_worker_count(unsigned override_count) {
    if (override_count != 0) return clamp_pass_workers(override_count);
    return clamp_pass_workers(usable_processors());
}

u64 piece_chunk(u64 units, unsigned workers) {
    const u64 w = std::max(workers, 1u);
    // Ceiling division: 10 units over 4 workers gives 2 + 1 = 3, so the pieces are [0,3) [3,6)
    // [6,9) [9,10).
    return std::max<u64>(1, units / w + (units % w != 0));
}

void run_pieces(u64 units, unsigned workers,
                const std::function<void(unsigned index, u64 first, u64 end)>& piece) {
    if (units == 0) return;
    const u64 chunk = piece_chunk(units, workers);

    std::mutex failure_mutex;
    std::exception_ptr failure;
    // Catching inside each piece keeps one failure from stopping the others. Only the first
    // exception is stored, under the mutex.
    auto guarded = [&](Piece p) {
        try {
            piece(p.index, p.first, p.end);
        } catch (...) {
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
        }
    };

    std::vector<Piece> pieces;
    for (u64 first = 0; first < units; first += chunk)
        pieces.push_back(
            {static_cast<unsigned>(pieces.size()), first, std::min(units, first + chunk)});

    std::vector<std::thread> threads;
    std::vector<Piece> on_caller;
    threads.reserve(pieces.size());
    on_caller.reserve(pieces.size());
    for (const Piece& p : pieces) {
        try {
            threads.emplace_back(guarded, p);
        } catch (const std::system_error&) {
            // No thread to be had (thread limit, memory): the piece still gets done.
            on_caller.push_back(p);
        }
    }
    // The caller does its pieces while the started threads run, and joins them afterwards.
    for (const Piece& p : on_caller) guarded(p);
    for (std::thread& t : threads) t.join();
    // This rethrows only after every join, so no thread still refers to the locals that die here.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace korvex
