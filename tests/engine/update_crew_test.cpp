// The update crew runs every task of a round exactly once, whatever the number of tasks
// and helpers, and the caller sees everything the tasks wrote when a round returns.
#include "engine/update_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace korvex {
namespace {

TEST(UpdateCrew, RunsEveryTaskOnceARound) {
    for (unsigned helpers : {0u, 1u, 3u}) {
        SCOPED_TRACE(testing::Message() << helpers << " helpers");
        UpdateCrew crew(helpers);
        EXPECT_EQ(crew.size(), helpers + 1);
        std::vector<u32> runs(1000, 0);
        u32 rounds = 0;
        // Rounds of every size in a row, so that late helpers meet the next round's word.
        for (u32 tasks : {0u, 1u, 2u, 7u, 64u, 1000u, 3u, 1u, 500u}) {
            for (u32 repeat = 0; repeat < 50; ++repeat) {
                auto task = [&](u32 i) { runs[i] += 1; };  // plain writes: one task, one slot
                crew.run(tasks, task);
                ++rounds;
                for (u32 i = 0; i < tasks; ++i) ASSERT_EQ(runs[i], 1u) << "task " << i;
                std::fill(runs.begin(), runs.begin() + tasks, 0);
            }
        }
        EXPECT_EQ(rounds, 450u);
    }
}

// Helpers may start after the crew has run rounds, or after it rang for the last time: a
// crew dropped at once, or after one round, still ends.
TEST(UpdateCrew, EndsWhateverItsHelpersHaveSeen) {
    for (int i = 0; i < 300; ++i) {
        UpdateCrew crew(3);
        if (i % 2) {
            u32 sum = 0;
            auto task = [&](u32) { std::atomic_ref<u32>(sum).fetch_add(1); };
            crew.run(5, task);
            ASSERT_EQ(sum, 5u);
        }
    }
}

}  // namespace
}  // namespace korvex
