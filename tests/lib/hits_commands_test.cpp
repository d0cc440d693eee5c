// The guarantee report's commands as the page calls them through the dispatcher.
#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "engine/primitives.h"
#include "lib/dispatcher.h"
#include "service/app_state.h"

namespace korvex {
namespace {

using nlohmann::json;

// Owns the runtime the dispatcher hands asynchronous commands to, plus the app state; ctx borrows
// both, so they are declared before it and outlive it.
struct HitsSession {
    AsyncRuntime runtime{1, 1};
    AppState st;
    CommandContext ctx{.st = &st, .runtime = &runtime};

    CommandAnswer answer(std::string_view name, u32 aba) {
        // The promise is shared with the callback so that an answer arriving after the 60-second
        // wait has given up still has a live promise to fill.
        auto promise = std::make_shared<std::promise<CommandAnswer>>();
        auto future = promise->get_future();
        EXPECT_TRUE(dispatch_command(ctx, name, json{{"aba", aba}},
                                     [promise](CommandAnswer a) { promise->set_value(a); }));
        // A command that never answers fails the comparison with "<no answer>" instead of blocking
        // the test forever.
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return CommandAnswer::error("<no answer>");
        return future.get();
    }
};

TEST(HitsCommands, AnswerThroughTheDispatcher) {
    HitsSession s;
    // Every 6-subset of 8 numbers: each formation of 5 lies inside some game.
    const ParamsDto p{8, 6, 4, 5};
    u32 id = register_aba(s.st, new_tab_service(p, Options{}));
    u32 empty = register_aba(s.st, default_tab_service());
    {
        TabHandle handle = get_aba(s.st, id).value();
        std::lock_guard lock(handle->mutex);
        // The wheel becomes all 28 six-number games of 1..8, set under the tab's mutex as every
        // other reader and writer does.
        handle->tab.wheel = subsets_of(full_mask(p.v), p.k);
    }

    // All 56 formations of five numbers lie inside some game, so every one lands in the last slot
    // of dist, the 5-hit count.
    EXPECT_EQ(s.answer("hits", id),
              CommandAnswer::value(
                  R"({"dist":[0,0,0,0,0,56],"formations":56,"games":28,"guarantee_ok":true,)"
                  R"("message":"Garantia de 4 se sair 5: OK"})"));
    // Once the report has answered, no job is left for the tab, so both progress and cancel answer
    // null.
    EXPECT_EQ(s.answer("hits_progress", id), CommandAnswer::value("null"));
    EXPECT_EQ(s.answer("hits_cancel", id), CommandAnswer::value("null"));
    // A registered tab without a wheel is refused, and an unknown id gets the closed-tab message.
    EXPECT_EQ(s.answer("hits", empty),
              CommandAnswer::error("Gere um fechamento primeiro (F9 ou F8)."));
    EXPECT_EQ(s.answer("hits", 99), CommandAnswer::error("Esta aba já foi fechada."));
}

}  // namespace
}  // namespace korvex
