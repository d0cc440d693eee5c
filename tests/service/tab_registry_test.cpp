/*
 * Tests the tab registry in AppState and the CmdResult type. register_aba hands out ids from 1
 * upward that are never reused after fechar_aba, including under concurrent registration. get_aba
 * gives a shared handle or the closed-tab message, and collect_abas returns every open tab. The
 * default and new tab records are checked field by field for an idle start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "service/app_state.h"
#include "service/tab_watcher.h"

namespace korvex {
namespace {

TEST(TabRegistry, IdsStartAtOneAndAreNeverReused) {
    AppState state;
    EXPECT_EQ(register_aba(state, default_tab_service()), 1u);
    EXPECT_EQ(register_aba(state, default_tab_service()), 2u);
    fechar_aba(state, 2);
    // Id 2 was closed, but the counter moves on to 3 instead of filling the gap.
    EXPECT_EQ(register_aba(state, default_tab_service()), 3u);
    fechar_aba(state, 1);
    fechar_aba(state, 3);
    // With every tab closed the next id is still 4, so the counter does not depend on what the map
    // holds.
    EXPECT_EQ(register_aba(state, default_tab_service()), 4u);
}

TEST(TabRegistry, ConcurrentRegistrationGivesDistinctConsecutiveIds) {
    AppState state;
    // 8 threads of 25 give 200 registrations, which must be exactly ids 1 to 200.
    constexpr int kThreads = 8, kPerThread = 25;
    std::vector<std::vector<u32>> ids(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&state, &mine = ids[i]] {
                for (int j = 0; j < kPerThread; ++j) {
                    u32 id = register_aba(state, default_tab_service());
                    // In the map when the call returns.
                    EXPECT_TRUE(get_aba(state, id).ok());
                    mine.push_back(id);
                }
            });
        }
    }
    std::vector<u32> all;
    for (auto& mine : ids) {
        // The ids each thread gets rise in its own call order, since the counter only grows.
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t{kThreads * kPerThread});
    // After sorting, position i holds id i + 1, which means no gap and no duplicate across
    // threads.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i + 1);
}

TEST(TabRegistry, GetAbaOfUnknownOrClosedTabFails) {
    AppState state;
    // An id never handed out fails with the same message as a closed one.
    auto none = get_aba(state, 1);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Esta aba já foi fechada.");

    u32 id = register_aba(state, default_tab_service());
    auto found = get_aba(state, id);
    ASSERT_TRUE(found.ok());
    fechar_aba(state, id);
    EXPECT_EQ(get_aba(state, id).error(), "Esta aba já foi fechada.");
    // The reference taken before the close stays usable.
    std::lock_guard lock(found.value()->mutex);
    EXPECT_EQ(found.value()->tab.params, ParamsDto{});
}

TEST(TabRegistry, DefaultTabService) {
    TabService tab = default_tab_service();
    EXPECT_EQ(tab.params, (ParamsDto{15, 6, 4, 5}));
    EXPECT_EQ(tab.options, (Options{true, 30, true, 59087}));

    Options mine{false, 7, false, 123456789};
    TabService with = default_tab_service(mine);
    EXPECT_EQ(with.params, (ParamsDto{15, 6, 4, 5}));
    EXPECT_EQ(with.options, mine);
}

TEST(TabRegistry, NewRecordIsIdle) {
    TabService tab = new_tab_service(ParamsDto{20, 5, 3, 4}, Options{});
    EXPECT_EQ(tab.params, (ParamsDto{20, 5, 3, 4}));
    EXPECT_FALSE(is_running(tab));
    // A new record has no previous parameters, no run kind and no cached rows.
    EXPECT_FALSE(tab.prev_params);
    EXPECT_FALSE(tab.run_kind);
    EXPECT_FALSE(tab.rows_cache);
    EXPECT_TRUE(tab.wheel.empty());
    EXPECT_TRUE(tab.marked.empty());
    EXPECT_TRUE(tab.samples.empty());
    EXPECT_EQ(tab.status.phase, Phase::Inicio);
    EXPECT_FALSE(tab.status.validated);
    EXPECT_FALSE(tab.exported);
    EXPECT_FALSE(tab.importado);
    // The run slot exists from the start, with no stop request pending.
    ASSERT_TRUE(tab.run);
    EXPECT_FALSE(tab.run->stop_requested.load());
    EXPECT_EQ(tab.pascal(64, 32), 1832624140942590534ull);
}

TEST(TabRegistry, CollectAbasCopiesEveryTab) {
    AppState state;
    for (int i = 0; i < 5; ++i) register_aba(state, default_tab_service());
    fechar_aba(state, 3);
    auto tabs = collect_abas(state);
    std::vector<u32> ids;
    for (auto& [id, handle] : tabs) {
        ids.push_back(id);
        EXPECT_TRUE(handle);
    }
    std::sort(ids.begin(), ids.end());
    // Closing 3 drops only that id; the other four come back with non-empty handles.
    EXPECT_EQ(ids, (std::vector<u32>{1, 2, 4, 5}));
}

TEST(CmdResult, ValueOrMessage) {
    CmdResult<int> good = 7;
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    // error() on a value throws InternalError, just as value() on an error does below.
    EXPECT_THROW(good.error(), InternalError);
    CmdResult<int> bad = cmd_error("Ação indisponível agora.");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Ação indisponível agora.");
    EXPECT_THROW(bad.value(), InternalError);
    // A default CmdResult<> holds the unit value and counts as success.
    CmdResult<> unit;
    EXPECT_TRUE(unit.ok());
}

}  // namespace
}  // namespace korvex
