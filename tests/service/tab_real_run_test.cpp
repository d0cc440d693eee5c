/*
 * Runs one real engine job through the tab machinery and compares it with a direct engine run of
 * the same request. A tab is registered and started in rule mode, then watch_round is called in a
 * loop until the sink receives the "aba-terminou" event. The same parameters and options then run
 * through run_engine on a fresh SharedRun, and the tab's adopted wheel, its status and the event
 * payload must all match that best wheel.
 */
#include <gtest/gtest.h>

#include "fake_run.h"
#include "service/app_state.h"
#include "service/tab_run.h"
#include "service/tab_watcher.h"

namespace korvex {
namespace {

using testing::wait_for;

// The watcher adopts exactly the wheel the engine's run gives for the same request.
TEST(TabRealRun, TheWatcherAdoptsTheEnginesWheel) {
    // No time limit, so the result cannot depend on the machine's speed.
    const TabService model =
        new_tab_service(ParamsDto{15, 6, 4, 5}, Options{false, 30, true, 59087});

    AppState state;
    const u32 id = register_aba(state, new_tab_service(model.params, model.options));
    ASSERT_TRUE(start(state, id, RunMode::Rule).ok());
    nlohmann::ordered_json event;
    EventSink sink = [&](const std::string& name, nlohmann::ordered_json payload) {
        EXPECT_EQ(name, "aba-terminou");
        event = std::move(payload);
    };
    // Polls for up to 120 seconds; any round may deliver the finish event through the sink.
    ASSERT_TRUE(wait_for(
        [&] {
            watch_round(state, sink);
            return !event.is_null();
        },
        std::chrono::seconds(120)));

    auto shared = std::make_shared<SharedRun>();
    run_engine(build_run_request(model, RunMode::Rule, shared));
    const std::vector<GameMask> expected = shared->status.best_wheel;
    ASSERT_FALSE(expected.empty());

    TabHandle handle = get_aba(state, id).value();
    // Held while the tab's fields are read.
    std::lock_guard lock(handle->mutex);
    const TabService& tab = handle->tab;
    EXPECT_FALSE(is_running(tab));
    EXPECT_EQ(tab.wheel, expected);
    EXPECT_EQ(tab.status.phase, Phase::Concluido);
    EXPECT_EQ(tab.status.validated, true);
    EXPECT_EQ(tab.status.best, expected.size());
    EXPECT_FALSE(tab.samples.empty());
    EXPECT_EQ(event["aba"], id);
    EXPECT_EQ(event["snap"]["wheel_len"], expected.size());
}

}  // namespace
}  // namespace korvex
