/*
 * Tests that a processor count taken from a "quota period" line rounds up to whole processors and
 * gives nothing for an unlimited, zero or malformed line, and that usable_processors and
 * pass_worker_count stay within the CPUs of the calling thread's affinity mask. For example,
 * "150000 100000" is one and a half processors, which rounds up to 2.
 */
#include "engine/usable_processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "engine/recount.h"

namespace korvex {
namespace {

TEST(UsableProcessors, CpuMaxLinesGiveWholeProcessorsRoundedUp) {
    const struct {
        const char* line;
        std::optional<unsigned> processors;
    } cases[] = {
        {"max 100000", std::nullopt},
        {"max", std::nullopt},
        {"200000 100000", 2u},
        {"150000 100000", 2u},
        {"50000 100000\n", 1u},
        {"400000 100000", 4u},
        {"1 1000000", 1u},
        {"0 100000", std::nullopt},
        {"100000 0", std::nullopt},
        {"", std::nullopt},
        {"cem mil", std::nullopt},
        {"100000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cpu_max_processors(c.line), c.processors);
    }
}

// Pinned to fewer CPUs than the machine has (as under taskset), the count follows the
// mask: the pass workers and the crew must not outnumber the CPUs they may run on.
TEST(UsableProcessors, FollowTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int allowed = CPU_COUNT(&all);
    EXPECT_LE(usable_processors(), static_cast<unsigned>(allowed));
    // The mask is narrowed in a thread of its own, because sched_setaffinity with 0 changes only
    // the calling thread, so the test's main thread and later tests keep the full mask.
    std::thread pinned([&] {
        cpu_set_t two;
        CPU_ZERO(&two);
        int kept = 0;
        // This keeps the first two allowed CPUs, or only one when the machine allows just one, so
        // the bound uses kept and not 2.
        for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++kept;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        EXPECT_LE(usable_processors(), static_cast<unsigned>(kept));
        // Even under the narrowest mask, the count must not fall to zero.
        EXPECT_GE(usable_processors(), 1u);
        EXPECT_LE(pass_worker_count(), static_cast<unsigned>(kept));
        // The count can only be below hardware_concurrency when the machine has more than the two
        // CPUs kept.
        if (std::thread::hardware_concurrency() > 2) {
            EXPECT_LT(usable_processors(), std::thread::hardware_concurrency());
        }
    });
    pinned.join();
}

}  // namespace
}  // namespace korvex
