// The window's close: the page must take the close request within kCloseAnswerTime, or
// the orderly exit runs without it.
#include <gtest/gtest.h>

#include "platform/desktop/close_watch.h"

namespace korvex {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMs = std::chrono::milliseconds(1);

TEST(CloseWatch, AnsweredRequestNeverExits) {
    CloseWatch w;
    const auto t0 = Clock::now();
    EXPECT_EQ(close_requested(w, t0), CloseStep::SendToPage);
    close_answered(w);
    EXPECT_EQ(close_deadline_check(w, t0 + 10 * kCloseAnswerTime), CloseStep::Nothing);
    // A later close goes to the page again.
    EXPECT_EQ(close_requested(w, t0 + 20 * kCloseAnswerTime), CloseStep::SendToPage);
}

TEST(CloseWatch, UnansweredRequestExitsOnceAfterTheTimeout) {
    CloseWatch w;
    const auto t0 = Clock::now();
    EXPECT_EQ(close_requested(w, t0), CloseStep::SendToPage);
    EXPECT_EQ(close_deadline_check(w, t0 + kCloseAnswerTime - kMs), CloseStep::Nothing);
    EXPECT_EQ(close_requested(w, t0 + 100 * kMs), CloseStep::Wait);
    EXPECT_EQ(close_deadline_check(w, t0 + kCloseAnswerTime), CloseStep::ExitNow);
    EXPECT_EQ(close_deadline_check(w, t0 + 2 * kCloseAnswerTime), CloseStep::Nothing);
    EXPECT_EQ(close_requested(w, t0 + 3 * kCloseAnswerTime), CloseStep::Nothing);
    EXPECT_EQ(page_died(w), CloseStep::Nothing);
}

TEST(CloseWatch, RepeatedCloseAfterTheTimeoutExits) {
    CloseWatch w;
    const auto t0 = Clock::now();
    close_requested(w, t0);
    EXPECT_EQ(close_requested(w, t0 + kCloseAnswerTime + kMs), CloseStep::ExitNow);
}

TEST(CloseWatch, DeadPageExits) {
    {
        CloseWatch w;  // dies while a request waits
        close_requested(w, Clock::now());
        EXPECT_EQ(page_died(w), CloseStep::ExitNow);
    }
    {
        CloseWatch w;  // died earlier: the next close exits at once
        EXPECT_EQ(page_died(w), CloseStep::Nothing);
        EXPECT_EQ(close_requested(w, Clock::now()), CloseStep::ExitNow);
    }
    {
        CloseWatch w;  // died and was loaded again: the page answers once more
        page_died(w);
        page_restarted(w);
        EXPECT_EQ(close_requested(w, Clock::now()), CloseStep::SendToPage);
    }
}

}  // namespace
}  // namespace korvex
