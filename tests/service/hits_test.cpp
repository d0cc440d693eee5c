/*
 * Tests the hits report. For every m-subset of the v numbers (a formation), it finds the most
 * numbers any game of the wheel shares with it, then builds a histogram of those best counts.
 * hits_job_marking is compared with a brute-force count under several markings and worker counts.
 * The command tests drive hits through AppState, where a running report on a tab has an entry in
 * state.hits. hits_progress reads that entry, and hits_cancel, closing the tab or a second report
 * on the same tab cancels the report. A C(50,7) wheel keeps a scan running long enough to cancel
 * it midway.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <future>
#include <string>
#include <vector>

#include "engine/primitives.h"
#include "engine/subset_walk.h"
#include "fake_run.h"
#include "service/app_state.h"
#include "service/hits.h"
#include "service/tab_watcher.h"

namespace korvex {
namespace {

using testing::wait_for;

// A fixed seed gives the same wheel on every run, so a failing case can be repeated.
std::vector<GameMask> random_wheel(const ParamsDto& p, std::size_t games, u64 seed) {
    SplitMix64 rng{seed};
    std::vector<GameMask> wheel;
    for (std::size_t i = 0; i < games; ++i) wheel.push_back(random_game(rng, p.v, p.k));
    return wheel;
}

// Every k-subset of the v numbers, so C(v,k) games.
std::vector<GameMask> full_wheel(const ParamsDto& p) {
    return subsets_of(full_mask(p.v), p.k);
}

// The histogram straight from the definition: every formation against every game.
std::vector<u64> brute_force_dist(const ParamsDto& p, const std::vector<GameMask>& wheel) {
    // Index i counts formations whose best overlap with any game is i. A formation of m numbers
    // and a game of k numbers share at most min(k,m), which sets the size. With an empty wheel
    // every formation lands in dist[0].
    std::vector<u64> dist(std::min(p.k, p.m) + 1, 0);
    for_each_subset(full_mask(p.v), p.m, [&](FormationMask f) {
        int best = 0;
        for (GameMask g : wheel) best = std::max(best, std::popcount(f & g));
        ++dist[best];
    });
    return dist;
}

// Runs with nothing cancelling and, when done_out is given, hands back how many formations the job
// reported as counted.
std::optional<HitsResult> run_job(const std::vector<GameMask>& wheel, const ParamsDto& p,
                                  const HitsMarking& marking, unsigned workers, u64* done_out) {
    std::atomic<bool> cancel{false};
    std::atomic<u64> done{0};
    auto result = hits_job_marking(wheel, p, marking, cancel, done, workers);
    if (done_out) *done_out = done.load();
    return result;
}

struct WheelCase {
    ParamsDto p;
    std::size_t games;  // 0: the full wheel of every k-subset
};

// Small wheels of every shape: k above and below m, t at both ends, sparse and full wheels.
const WheelCase kWheelCases[] = {
    {{7, 3, 2, 3}, 4},   {{7, 3, 3, 3}, 0},  {{9, 4, 3, 4}, 6},   {{10, 5, 3, 4}, 12},
    {{8, 5, 2, 3}, 3},   {{10, 3, 2, 6}, 9}, {{12, 6, 4, 5}, 30}, {{11, 2, 1, 5}, 5},
    {{13, 6, 3, 7}, 40}, {{8, 6, 4, 5}, 0},  {{9, 4, 4, 8}, 1},
};

// The histogram must match brute force under each marking: none, the top level only, levels down
// to t, and the one choose_marked_levels picks. It must also match on 1, 3 or 16 workers. The done
// counter must reach C(v,m).
TEST(HitsJob, MatchesBruteForceWithAnyMarkingAndWorkerCount) {
    for (const WheelCase& c : kWheelCases) {
        const ParamsDto& p = c.p;
        const auto wheel = c.games == 0 ? full_wheel(p) : random_wheel(p, c.games, p.v * 131 + p.m);
        const std::vector<u64> expected = brute_force_dist(p, wheel);
        const u64 formations = static_cast<u64>(binomial_u128(p.v, p.m));
        const u32 top = std::min(p.k, p.m);

        std::vector<HitsMarking> markings = {
            {}, {true, top}, {true, p.t}, choose_marked_levels(p, wheel.size())};
        for (const HitsMarking& marking : markings) {
            for (unsigned workers : {1u, 3u, 16u}) {
                SCOPED_TRACE(::testing::Message()
                             << p.v << "/" << p.k << "/" << p.t << "/" << p.m << " games "
                             << wheel.size() << " marking " << marking.runs << ":" << marking.lowest
                             << " workers " << workers);
                u64 done = 0;
                auto result = run_job(wheel, p, marking, workers, &done);
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(result->dist, expected);
                EXPECT_EQ(result->formations, formations);
                EXPECT_EQ(result->games, wheel.size());
                EXPECT_EQ(done, formations);
                // The guarantee holds when no formation's best is below t. Entries 0 to t-1,
                // capped at the top+1 entries that exist, must all be zero; for {7,3,2,3} that
                // means dist[0] and dist[1].
                bool ok = std::all_of(expected.begin(), expected.begin() + std::min(p.t, top + 1),
                                      [](u64 n) { return n == 0; });
                EXPECT_EQ(result->guarantee_ok, ok);
            }
        }
    }
}

TEST(HitsJob, VerdictAndMessage) {
    // Every 6-subset of 8 numbers keeps the guarantee 4 if 5.
    const ParamsDto full{8, 6, 4, 5};
    // The 28 games are every 6-subset of 8, so each of the C(8,5) = 56 formations lies inside some
    // game and lands at level 5.
    auto kept = run_job(full_wheel(full), full, {}, 2, nullptr);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->guarantee_ok);
    EXPECT_EQ(kept->message, "Garantia de 4 se sair 5: OK");
    EXPECT_EQ(kept->dist, (std::vector<u64>{0, 0, 0, 0, 0, 56}));

    // Every 3-subset of 7 but one: that one formation is hit in 2 numbers at best.
    const ParamsDto p{7, 3, 3, 3};
    std::vector<GameMask> wheel = full_wheel(p);
    // Only the removed triple misses level 3 and is matched in 2 numbers at best; the other 34 of
    // the C(7,3) = 35 formations are games themselves.
    wheel.erase(wheel.begin() + 5);
    // The verdict must be the same with and without a marking table.
    for (HitsMarking marking : {HitsMarking{}, choose_marked_levels(p, wheel.size())}) {
        auto missed = run_job(wheel, p, marking, 4, nullptr);
        ASSERT_TRUE(missed);
        EXPECT_FALSE(missed->guarantee_ok);
        EXPECT_EQ(missed->message, "Garantia NÃO atendida");
        EXPECT_EQ(missed->dist, (std::vector<u64>{0, 0, 1, 34}));
    }

    // The JSON keys come out in alphabetical order.
    EXPECT_EQ(hits_result_json(*kept).dump(),
              R"({"dist":[0,0,0,0,0,56],"formations":56,"games":28,"guarantee_ok":true,)"
              R"("message":"Garantia de 4 se sair 5: OK"})");
}

TEST(HitsJob, ChoiceOfMarkedLevels) {
    struct Case {
        ParamsDto p;
        u64 games;
        HitsMarking expected;
    };
    // In the first case the three terms are the pairs for levels 6, 5 and 4, 65,370,000 in all.
    // With 30,000 games the same terms come to 653,700,000, over the limit, so only levels 6 and 5
    // stay marked.
    const Case cases[] = {
        // 3,000 * (1 + 6*54 + 15*1431) pairs: levels 6, 5 and 4 fit.
        {{60, 6, 4, 6}, 3'000, {true, 4}},
        // Level 4 alone brings the pairs past 600,000,000.
        {{60, 6, 4, 6}, 30'000, {true, 5}},
        // C(50,7) = 99,884,400 formations: no table.
        {{50, 6, 4, 7}, 10, {}},
        // The top level costs one pair per game: up to 600,000,000 it is marked.
        {{30, 10, 10, 10}, 600'000'000, {true, 10}},
        {{30, 10, 10, 10}, 600'000'001, {}},
        // k above m: the top level is m.
        {{10, 6, 2, 3}, 5, {true, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.v << "/" << c.p.k << "/" << c.p.t << "/" << c.p.m
                                          << " games " << c.games);
        HitsMarking got = choose_marked_levels(c.p, c.games);
        EXPECT_EQ(got.runs, c.expected.runs);
        // lowest is compared only when levels are marked.
        if (got.runs) {
            EXPECT_EQ(got.lowest, c.expected.lowest);
        }
    }
}

TEST(HitsJob, GamesOutsideTheParametersAreAnInternalError) {
    const ParamsDto p{8, 3, 2, 3};
    std::atomic<bool> cancel{false};
    std::atomic<u64> done{0};
    // Bit 8 lies outside the v = 8 numbers, and the second game has four numbers where k = 3; both
    // must throw rather than return a histogram.
    const std::vector<GameMask> beyond_v = {0b111, u64{1} << 8};
    const std::vector<GameMask> too_long = {0b1111};
    EXPECT_THROW(hits_job(beyond_v, p, cancel, done, 1), InternalError);
    EXPECT_THROW(hits_job(too_long, p, cancel, done, 1), InternalError);
}

// A report that runs for seconds on one worker unless it is cancelled: C(50,7) formations,
// above the table's limit, so every formation walks the games.
const ParamsDto kLongParams{50, 6, 4, 7};
// C(50,7).
const u64 kLongTotal = 99'884'400;

// Registers a new tab with these parameters and puts the wheel on it under the tab's own mutex.
u32 tab_with_wheel(AppState& state, const ParamsDto& p, std::vector<GameMask> wheel) {
    u32 id = register_aba(state, new_tab_service(p, Options{}));
    TabHandle handle = get_aba(state, id).value();
    std::lock_guard lock(handle->mutex);
    handle->tab.wheel = std::move(wheel);
    return id;
}

// Runs the command on another thread with one worker so the test can watch and cancel it. The
// lambda holds state by reference, so the future has to be read before state goes.
std::future<CmdResult<std::optional<HitsResult>>> start_hits(AppState& state, u32 id) {
    return std::async(std::launch::async, [&state, id] { return hits(state, id, 1); });
}

// Waits until the report on the tab has made progress, so it is in the middle of its scan.
bool report_under_way(AppState& state, u32 id) {
    return wait_for([&] {
        auto progress = hits_progress(state, id);
        return progress && progress->first > 0;
    });
}

bool has_entry(AppState& state, u32 id) {
    // state.hits is only read under hits_mutex.
    std::lock_guard lock(state.hits_mutex);
    return state.hits.contains(id);
}

// An unknown id and a tab with no wheel each give their own error text, and neither leaves an
// entry in state.hits.
TEST(HitsCommand, FailsWithoutATabOrAWheelAndRegistersNothing) {
    AppState state;
    u32 empty = register_aba(state, default_tab_service());
    auto no_tab = hits(state, 99);
    ASSERT_FALSE(no_tab.ok());
    EXPECT_EQ(no_tab.error(), "Esta aba já foi fechada.");
    auto no_wheel = hits(state, empty);
    ASSERT_FALSE(no_wheel.ok());
    EXPECT_EQ(no_wheel.error(), "Gere um fechamento primeiro (F9 ou F8).");
    std::lock_guard lock(state.hits_mutex);
    EXPECT_TRUE(state.hits.empty());
}

// A report that finishes leaves no entry, so hits_progress answers nothing both before and after
// it.
TEST(HitsCommand, ReportsTheTabsWheelAndLeavesNoEntry) {
    AppState state;
    const ParamsDto p{12, 5, 3, 4};
    const auto wheel = random_wheel(p, 15, 7);
    u32 id = tab_with_wheel(state, p, wheel);
    EXPECT_FALSE(hits_progress(state, id));
    auto result = hits(state, id, 3);
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->dist, brute_force_dist(p, wheel));
    EXPECT_FALSE(hits_progress(state, id));
    EXPECT_FALSE(has_entry(state, id));
    // Nothing to cancel: nothing changes.
    EXPECT_EQ(hits_cancel(state, id), Unit{});
    EXPECT_FALSE(has_entry(state, id));
}

// A cancelled report still returns ok, but with no histogram, and its progress entry is gone
// afterwards.
TEST(HitsCommand, CancelInTheMiddleAnswersNull) {
    AppState state;
    u32 id = tab_with_wheel(state, kLongParams, random_wheel(kLongParams, 40, 3));
    auto report = start_hits(state, id);
    ASSERT_TRUE(report_under_way(state, id));
    auto progress = hits_progress(state, id);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->second, kLongTotal);
    EXPECT_LT(progress->first, kLongTotal);
    EXPECT_EQ(progress->first % 4096, 0u);  // no table: whole strides of scanned formations
    hits_cancel(state, id);
    auto result = report.get();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(hits_progress(state, id));
}

// Closing the tab cancels the running report and removes its entry; join_closing_threads runs
// before state goes out of scope.
TEST(HitsCommand, ClosingTheTabCancelsItsReport) {
    AppState state;
    u32 id = tab_with_wheel(state, kLongParams, random_wheel(kLongParams, 40, 4));
    auto report = start_hits(state, id);
    ASSERT_TRUE(report_under_way(state, id));
    fechar_aba(state, id);
    auto result = report.get();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(has_entry(state, id));
    join_closing_threads(state);
}

// Once the first report has ended, the entry must still be there, so a cancelled report does not
// remove an entry that now belongs to a later one.
TEST(HitsCommand, ASecondReportCancelsTheFirstAndKeepsItsEntry) {
    AppState state;
    u32 id = tab_with_wheel(state, kLongParams, random_wheel(kLongParams, 40, 5));
    auto first = start_hits(state, id);
    ASSERT_TRUE(report_under_way(state, id));
    auto second = start_hits(state, id);

    auto first_result = first.get();
    ASSERT_TRUE(first_result.ok());
    EXPECT_FALSE(first_result->has_value());
    // The first report has ended; the entry left is the second's, which can still be
    // followed and cancelled.
    ASSERT_TRUE(has_entry(state, id));
    hits_cancel(state, id);
    auto second_result = second.get();
    ASSERT_TRUE(second_result.ok());
    EXPECT_FALSE(second_result->has_value());
    EXPECT_FALSE(has_entry(state, id));
}

TEST(HitsCommand, ASecondReportOnANewWheelCompletes) {
    AppState state;
    u32 id = tab_with_wheel(state, kLongParams, random_wheel(kLongParams, 40, 6));
    auto first = start_hits(state, id);
    ASSERT_TRUE(report_under_way(state, id));

    // The tab moves on to a small wheel; the first report keeps counting its own copy
    // until the second one replaces it.
    const ParamsDto small{9, 4, 3, 4};
    const auto wheel = random_wheel(small, 5, 6);
    {
        TabHandle handle = get_aba(state, id).value();
        std::lock_guard lock(handle->mutex);
        handle->tab.params = small;
        handle->tab.wheel = wheel;
    }
    // Runs on the calling thread with 2 workers, using the tab's new parameters and wheel.
    auto second = hits(state, id, 2);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->dist, brute_force_dist(small, wheel));

    // The first report was cancelled when the second started, so it returns no histogram, and
    // after both have ended no entry is left.
    auto first_result = first.get();
    ASSERT_TRUE(first_result.ok());
    EXPECT_FALSE(first_result->has_value());
    EXPECT_FALSE(has_entry(state, id));
}

}  // namespace
}  // namespace korvex
