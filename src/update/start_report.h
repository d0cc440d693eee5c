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

// What the installing copy tells a new program that has said it runs: stay, or (an exit was
// asked for while it was awaited) take the program's place and close at once.
enum class StartAnswer : char { stay, close };

// A new program that has said it runs and waits for the installing copy's answer; until it
// has it, it dies with this copy. Dropped without an answer, the new program is killed and
// waited for: it was told nothing.
class AwaitingAnswer {
public:
    AwaitingAnswer(int socket, pid_t pid) : socket_(socket), pid_(pid) {}
    AwaitingAnswer(AwaitingAnswer&& other) noexcept;
    AwaitingAnswer& operator=(AwaitingAnswer&& other) noexcept;
    ~AwaitingAnswer();

    // Whether the new program still runs and still holds its end of the hand-shake open,
    // waiting for the answer: asked right before a step that cannot be undone.
    bool waiting() const;

    // Gives the answer and waits for the new program to take it (it closes its end, or its
    // writing half); from then on it goes on by itself. Throws Failure when it ended or
    // closed before it had the answer, or did not take it in time; it is then killed and
    // waited for. After `stay` the hand-shake stays open until this object goes, for
    // pass_on_exit.
    void give(StartAnswer answer);

    // After give(stay): an exit was asked for since. The new program is told to close after
    // all (where it no longer listens, an earlier release, it gets the SIGTERM instead).
    void pass_on_exit();

private:
    void drop();
    int socket_ = -1;
    pid_t pid_ = -1;
    bool answered_ = false;  // the new program took an answer: it is never killed on a drop
};

// The installing side: starts `program` directly (no shell, no arguments, `shown_as` as its
// name), in a session of its own, killed when the calling thread ends until it has the
// answer, with none of this process's open files beyond the standard three, the hand-shake
// and `handed` (which the new program finds as 4, 5, ... in that order), and waits up to
// `timeout` for it to report that it runs. Answers the new program waiting for its answer.
// Throws Failure when it cannot be executed, ends before reporting or stays silent; the new
// program is then killed and waited for.
AwaitingAnswer start_and_await_report(const std::string& program, const std::string& shown_as,
                                      std::chrono::milliseconds timeout,
                                      std::span<const int> handed = {});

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

// What the installing copy answered a started program's report.
enum class InstallWord { refused, stay, close };

// Tells the installing copy that this program runs and waits (at most `wait`) for its
// answer. `stay`: the install is decided, this copy goes on; the hand-shake stays open for a
// late word (late_install_word). `close`: the install is decided and an exit was asked for
// meanwhile; this copy ends (code 0) without showing more. `refused`: the installing copy
// refused or is gone; the caller ends. Except after `stay`, closes the hand-shake.
InstallWord confirm_start(InstallerLink& link, std::chrono::milliseconds wait);

// What the installing copy said after `stay`, in its last moments.
enum class LateWord {
    pending,  // nothing yet: it still runs
    close,    // an exit was asked for after all: this copy ends as `close` would have it
    none      // it ended without a word: this copy stays
};

// Reads the installing copy's late word, waiting at most `wait`; closes the hand-shake once
// the word is known.
LateWord late_install_word(InstallerLink& link, std::chrono::milliseconds wait);

}  // namespace korvex::update
