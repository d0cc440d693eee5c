// The hand-shake between an installing copy and the new program it starts: the old program
// stays in place until the new one says it runs, and the new one goes on only once the old
// copy has ended, so that it never finds the old copy still holding the single instance.
#pragma once

#include <chrono>
#include <string>

namespace korvex::update {

// The installing side: starts `program` directly (no shell, no arguments), in a session of
// its own, with none of this process's open files beyond the standard three and the
// hand-shake's own, and waits up to `timeout` for it to report that it runs. Throws Failure
// when it cannot be executed, ends before reporting or stays silent (it is then killed).
void start_and_await_report(const std::string& program, std::chrono::milliseconds timeout);

// The started side, first thing in the program: when an install started this process, tells
// the installing copy that it runs, then waits (at most `wait`) for that copy to end. Does
// nothing otherwise.
void report_start_to_installer(std::chrono::milliseconds wait);

}  // namespace korvex::update
