// The hand-shake between an installing copy and the new program it starts. The old program
// stays in place until the new one says it runs; the new one says so only once its window
// shows the page, and goes on only once the installing copy has taken its word (until then
// it dies with that copy). The installing copy may hand descriptors over with the start (the
// single instance), so that the new copy never finds it as another running copy.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

namespace korvex::update {

// The installing side: starts `program` directly (no shell, no arguments, `shown_as` as its
// name), in a session of its own, killed when the calling thread ends until it has the
// answer, with none of this process's open files beyond the standard three, the hand-shake
// and `handed` (which the new program finds as 4, 5, ... in that order), and waits up to
// `timeout` for it to report that it runs. Returns once the new program has taken the answer
// and goes on by itself. Throws Failure when it cannot be executed, ends before reporting or
// stays silent; on every way out but the return, the new program is killed and waited for.
void start_and_await_report(const std::string& program, const std::string& shown_as,
                            std::chrono::milliseconds timeout, std::span<const int> handed = {});

// The started side's end of the hand-shake.
struct InstallerLink {
    int fd = -1;  // the hand-shake; -1 when no install started this process
    pid_t installer = 0;
    std::vector<int> handed;  // what the installing copy handed over
    bool present() const { return fd >= 0; }
};

// First thing in the program: whether an install started this process. Reads (and removes)
// the hand-shake's variable; takes it only when descriptor 3 is a socket whose peer is the
// installer the variable names, and that installer is this process's parent. Anything else
// leaves descriptor 3 alone. A taken link makes this process die with its parent until
// confirm_start has the answer.
InstallerLink take_installer_link();

// Tells the installing copy that this program runs and waits (at most `wait`) for its
// answer. True: the install is decided, this copy goes on. False: the installing copy
// refused or is gone; the caller ends. Closes the hand-shake either way.
bool confirm_start(InstallerLink& link, std::chrono::milliseconds wait);

}  // namespace korvex::update
