// The close request's answer from the page: once the window's close is held back and
// "window:close-requested" sent, the page must take the event within kCloseAnswerTime;
// otherwise (a hung page, or a web process that has died) native code runs the orderly
// exit itself.
#pragma once

#include <chrono>
#include <optional>

namespace korvex {

inline constexpr std::chrono::milliseconds kCloseAnswerTime{3000};

struct CloseWatch {
    std::optional<std::chrono::steady_clock::time_point> deadline{};  // a request pending
    bool page_gone = false;                                           // the web process has died
    bool exit_started = false;  // the orderly exit runs: nothing more to decide
};

enum class CloseStep {
    SendToPage,  // send the event and wait for the page's answer
    Wait,        // a request is already pending
    ExitNow,     // run the orderly exit
    Nothing,     // the exit runs already
};

// A close request (the system's or the page's shell.window.close) at `now`.
CloseStep close_requested(CloseWatch& watch, std::chrono::steady_clock::time_point now);

// The page took the event.
void close_answered(CloseWatch& watch);

// The web process died: a pending request is not going to be answered.
CloseStep page_died(CloseWatch& watch);

// The page was loaded again after its web process died.
void page_restarted(CloseWatch& watch);

// The timer's check at `now`.
CloseStep close_deadline_check(CloseWatch& watch, std::chrono::steady_clock::time_point now);

}  // namespace korvex
