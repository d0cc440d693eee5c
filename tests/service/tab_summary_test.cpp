/*
 * Checks the summary built from a tab. Its phase name and total depend on whether a worker is
 * present and which phase it has published. Its JSON keeps a fixed key order and writes memory as
 * a plain integer. A tab whose lock is held is skipped rather than waited for.
 */
#include "service/tab_summary.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(TabSummary, FollowsTheSnapshotsPhaseAndTotalRules) {
    TabService tab = new_tab_service(ParamsDto{30, 20, 10, 13}, Options{});
    tab.wheel = std::vector<GameMask>(17, 0b111);
    tab.exported = true;
    tab.status.total = 40;
    EXPECT_EQ(summary_of(3, tab),
              (TabSummary{3, false, "Início", 17, 17, true, u128{14} * 119'759'850}));

    // The flag is already true, yet the summary still reports running. Until a phase is published,
    // the total falls back to the wheel's 17 rather than status.total's 40.
    tab.worker = TabWorker{std::thread([] {}), std::make_shared<std::atomic<bool>>(true)};
    // Running, nothing published yet.
    EXPECT_EQ(summary_of(3, tab).phase, "Preparando");
    EXPECT_EQ(summary_of(3, tab).total, 17u);
    tab.status.phase = Phase::Reduzindo;
    EXPECT_EQ(summary_of(3, tab).phase, "Reduzindo");
    EXPECT_EQ(summary_of(3, tab).total, 40u);
    EXPECT_TRUE(summary_of(3, tab).running);
    // Joined before reset, since destroying a joinable std::thread terminates the program.
    tab.worker->thread.join();
    tab.worker.reset();
}

TEST(TabSummary, JsonKeepsKeyOrderAndWritesMemoryAsAPlainInteger) {
    const TabService tab = default_tab_service();
    EXPECT_EQ(tab_summaries_json({summary_of(1, tab), summary_of(2, tab)}),
              R"([{"aba":1,"running":false,"phase":"Início","total":0,"wheel_len":0,)"
              R"("exported":false,"memory_bytes":42042},)"
              R"({"aba":2,"running":false,"phase":"Início","total":0,"wheel_len":0,)"
              R"("exported":false,"memory_bytes":42042}])");
    EXPECT_EQ(tab_summaries_json({}), "[]");
    TabSummary huge;
    // The product passes 2^64, so the text must carry all 128 bits.
    huge.memory_bytes = u128{14} * 1832624140942590534u;
    EXPECT_NE(tab_summary_json(huge).find(R"("memory_bytes":25656737973196267476})"),
              std::string::npos);
}

TEST(TabSummary, BusyTabIsLeftOutWithoutWaiting) {
    TabHandle handle = make_tab_handle(default_tab_service());
    {
        std::unique_lock held(handle->mutex);
        std::optional<TabSummary> seen = TabSummary{};
        // Another thread tries the held mutex; if summarize_tab waited, this join would never
        // return.
        std::thread other([&] { seen = summarize_tab(4, handle); });
        other.join();
        EXPECT_FALSE(seen);
    }
    ASSERT_TRUE(summarize_tab(4, handle));
    EXPECT_EQ(summarize_tab(4, handle)->aba, 4u);
}

}  // namespace
}  // namespace korvex
