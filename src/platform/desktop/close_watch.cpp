/*
 * A small state machine for one window's close: the first request arms a deadline and goes to the
 * page, an answer disarms it, and a dead page or a passed deadline starts the exit. Once
 * exit_started is set, every call that returns a step answers Nothing.
 */
#include "platform/desktop/close_watch.h"

namespace korvex {

namespace {
CloseStep start_exit(CloseWatch& watch) {
    watch.exit_started = true;
    watch.deadline.reset();
    return CloseStep::ExitNow;
}
}  // namespace

CloseStep close_requested(CloseWatch& watch, std::chrono::steady_clock::time_point now) {
    if (watch.exit_started) return CloseStep::Nothing;
    if (watch.page_gone) return start_exit(watch);
    if (watch.deadline) return now >= *watch.deadline ? start_exit(watch) : CloseStep::Wait;
    watch.deadline = now + kCloseAnswerTime;
    return CloseStep::SendToPage;
}

void close_answered(CloseWatch& watch) {
    watch.deadline.reset();
}

CloseStep page_died(CloseWatch& watch) {
    watch.page_gone = true;
    // A page that dies with no request pending exits nothing yet; page_gone stays set, so the next
    // close request exits at once.
    if (watch.exit_started || !watch.deadline) return CloseStep::Nothing;
    return start_exit(watch);
}

void page_restarted(CloseWatch& watch) {
    watch.page_gone = false;
}

CloseStep close_deadline_check(CloseWatch& watch, std::chrono::steady_clock::time_point now) {
    if (watch.exit_started || !watch.deadline || now < *watch.deadline) return CloseStep::Nothing;
    return start_exit(watch);
}

}  // namespace korvex
