/*
 * Checks the helpers that split a pass over worker threads: clamp_pass_workers keeps a count
 * within 1 to 16, pass_worker_count clamps the count it is given and its no-argument form also
 * returns 1 to 16, and run_pieces cuts a range of units into consecutive pieces of ceil(units /
 * workers), calls the body once per non-empty piece with its index, and rethrows a failure only
 * after every piece ran.
 */
#include "engine/pass_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "engine/recount.h"

namespace korvex {
namespace {

TEST(PassWorkers, CountFromTheSystemIsClamped) {
    EXPECT_EQ(clamp_pass_workers(0), 1u);
    EXPECT_EQ(clamp_pass_workers(1), 1u);
    EXPECT_EQ(clamp_pass_workers(7), 7u);
    EXPECT_EQ(clamp_pass_workers(32), 16u);
    EXPECT_EQ(pass_worker_count(3), 3u);
    EXPECT_EQ(pass_worker_count(40), 16u);
    unsigned system = pass_worker_count();
    EXPECT_GE(system, 1u);
    EXPECT_LE(system, 16u);
}

using Pieces = std::vector<std::tuple<unsigned, u64, u64>>;

// Pieces may run on several threads at once, so the lock guards the shared list and the sort
// removes the order in which they finished.
Pieces pieces_of(u64 units, unsigned workers) {
    std::mutex m;
    Pieces seen;
    run_pieces(units, workers, [&](unsigned i, u64 first, u64 end) {
        std::lock_guard lock(m);
        seen.emplace_back(i, first, end);
    });
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(PassWorkers, ConsecutivePiecesOfCeilUnitsOverWorkers) {
    struct Case {
        u64 units;
        unsigned workers;
        Pieces expected;
    };
    const Case cases[] = {
        {0, 4, {}},
        {5, 16, {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}}},
        {10, 4, {{0, 0, 3}, {1, 3, 6}, {2, 6, 9}, {3, 9, 10}}},
        {9, 1, {{0, 0, 9}}},
        // ceil(12 / 5) = 3 leaves the fifth worker nothing: only four pieces start.
        {12, 5, {{0, 0, 3}, {1, 3, 6}, {2, 6, 9}, {3, 9, 12}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pieces_of(c.units, c.workers), c.expected) << c.units << " / " << c.workers;
}

// 8 units over 4 workers give 4 pieces of 2; piece 1 throws, yet all 4 bodies ran.
TEST(PassWorkers, FailureOfOnePieceReachesTheCallerAfterAllPiecesRan) {
    std::atomic<int> ran{0};
    EXPECT_THROW(run_pieces(8, 4,
                            [&](unsigned i, u64, u64) {
                                ++ran;
                                if (i == 1) internal_error("falha de teste");
                            }),
                 InternalError);
    EXPECT_EQ(ran.load(), 4);
}

}  // namespace
}  // namespace korvex
