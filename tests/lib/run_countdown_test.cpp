// The time left that the snapshot gives is when the run ends. Polled as the page polls it,
// with the real engine, every answer that holds `remaining_ms` announces an end that the run
// keeps: never more than 0.5 s before it, never more than 2 s after. Also for a run that
// first loads a large given wheel, for one whose construction goes on past the limit, and
// for a rule run whose reduction ends on its own long before the limit.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/primitives.h"
#include "lib/tab_commands.h"
#include "service/tab_run.h"
#include "service/tab_snapshot.h"
#include "service/tab_watcher.h"

namespace korvex {
namespace {

using std::chrono::milliseconds;

// Every game of k numbers out of v: a complete wheel of any guarantee.
std::vector<GameMask> every_game(u32 v, u32 k) {
    std::vector<GameMask> games;
    for (u64 c = (u64{1} << k) - 1; c < (u64{1} << v); c = next_combination(c)) games.push_back(c);
    return games;
}

struct Poll {
    Clock::time_point at;
    u64 remaining_ms;
    std::string phase;
};

struct Polled {
    std::vector<Poll> polls;        // the answers that gave the time left
    std::vector<std::string> seen;  // every phase seen, in order, once each
    Clock::time_point started;
    Clock::time_point ended;  // the first poll that found the tab no longer running
    TabSnapshot last;
};

// Starts the run and polls it as the page and the tab watcher do, a little more often.
Polled run_polled(AppState& st, u32 aba, RunMode mode, unsigned pass_workers) {
    Polled out;
    RunFunction body = [pass_workers](RunRequest request) {
        request.pass_workers = pass_workers;
        run_engine(std::move(request));
    };
    out.started = Clock::now();
    EXPECT_TRUE(start_with(st, aba, mode, std::move(body)).ok());
    const Clock::time_point deadline = out.started + std::chrono::minutes(3);
    for (;;) {
        watch_round(st, {});
        const Clock::time_point now = Clock::now();
        const TabSnapshot snap = snapshot(st, aba).value();
        if (!snap.running) {
            out.ended = now;
            out.last = snap;
            return out;
        }
        if (out.seen.empty() || out.seen.back() != snap.phase) out.seen.push_back(snap.phase);
        if (snap.remaining_ms) out.polls.push_back({now, *snap.remaining_ms, snap.phase});
        if (now > deadline) {
            ADD_FAILURE() << "the run did not end";
            return out;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
}

TEST(RunCountdown, EveryTimeLeftGivenIsWhenTheRunEnds) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // On two busy processors the address sanitizer's build ended a run 7 s after a final
    // validation announced at the limit.
    GTEST_SKIP() << "the countdown is judged against the wall clock, which a sanitizer "
                    "stretches many times over";
#endif
    struct Case {
        const char* name;
        ParamsDto params;
        bool loads_every_game;  // the tab holds every game, as from an imported file
        RunMode mode;
        u64 limit_secs;
        unsigned pass_workers;  // one worker makes the load long on any machine
        // Some answer gives the time left (unset: the load may leave too short a time
        // after it for a poll to see).
        std::optional<bool> counts_down;
    };
    const Case cases[] = {
        {"F8: the annealing runs to the limit", {15, 6, 4, 5}, false, RunMode::Full, 2, 0, true},
        // 74,613 games, some 140 million formations filed by one worker: seconds of load.
        {"F6 on a large wheel whose load outlasts the limit",
         {22, 6, 4, 6},
         true,
         RunMode::Continue,
         1,
         1,
         std::nullopt},
        {"F9 on a large imported wheel whose load outlasts the limit",
         {22, 6, 4, 6},
         true,
         RunMode::Rule,
         1,
         1,
         std::nullopt},
        // Seven million formations: the construction goes on past a one-second limit.
        {"F8 whose construction outlasts the limit",
         {44, 7, 4, 6},
         false,
         RunMode::Full,
         1,
         0,
         true},
        // The rule's reduction ends on its own, long before the limit: no time left to give.
        {"F9 whose reduction ends before the limit",
         {28, 6, 4, 6},
         false,
         RunMode::Rule,
         60,
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState st;
        TabService tab = new_tab_service(c.params, Options{true, c.limit_secs, true, 59087});
        if (c.loads_every_game) {
            tab.wheel = every_game(c.params.v, c.params.k);
            tab.importado = true;
        }
        const u32 aba = register_aba(st, std::move(tab));
        const Polled run = run_polled(st, aba, c.mode, c.pass_workers);

        std::string phases;
        for (const std::string& p : run.seen) phases += p + " ";
        SCOPED_TRACE("phases seen: " + phases);
        EXPECT_EQ(run.last.phase, "Concluído");
        if (c.counts_down) {
            EXPECT_EQ(!run.polls.empty(), *c.counts_down);
        }
        for (const Poll& poll : run.polls) {
            const Clock::time_point announced = poll.at + milliseconds(poll.remaining_ms);
            const auto late = std::chrono::duration_cast<milliseconds>(run.ended - announced);
            EXPECT_LE(late.count(), 2000) << poll.phase << ", " << poll.remaining_ms << " ms left";
            EXPECT_GE(late.count(), -500) << poll.phase << ", " << poll.remaining_ms << " ms left";
        }
        // The run's time counts from its start, a load included, as the limit does.
        const auto wall = std::chrono::duration_cast<milliseconds>(run.ended - run.started);
        EXPECT_LE(run.last.elapsed_ms, static_cast<u64>(wall.count()));
        EXPECT_GE(run.last.elapsed_ms + 1000, static_cast<u64>(wall.count()));
        fechar_aba(st, aba);
        join_closing_threads(st);
    }
}

}  // namespace
}  // namespace korvex
