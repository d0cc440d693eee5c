// The started side of the install hand-shake: a descriptor 3 is the installer's only when its
// peer is the named installer and that is the parent; anything else is left alone.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "update/start_report.h"

namespace korvex::update {
namespace {

// Runs `body` in a child whose descriptor 3 is `fd` and whose report variable is `variable`;
// the child's exit code.
int in_child(int fd, const std::string& variable, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(fd, 3) != 3) ::_exit(90);
        ::setenv("KORVEX_START_REPORT", variable.c_str(), 1);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Whether a byte waits on `fd` within `ms`.
bool byte_waiting(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

TEST(StartReport, OnlyTheParentInstallersOwnSocketIsTaken) {
    const std::string parent = std::to_string(::getpid());
    struct Case {
        const char* name;
        bool parents_socket;   // made by this process (the child's parent), else by the child
        std::string variable;  // "{pid}" stands for the parent's pid
    };
    const Case cases[] = {
        {"a socket of the child's own, naming the parent", false, "3:" + parent + ":0"},
        {"the parent's socket, naming another process", true, "3:1:0"},
        {"the parent's socket, another descriptor named", true, "4:" + parent + ":0"},
        {"the parent's socket, a malformed variable", true, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const auto started = std::chrono::steady_clock::now();
        const int code = in_child(pair[1], c.variable, [&] {
            if (!c.parents_socket) {
                // Descriptor 3 becomes a socket the child made itself; the parent's end
                // stays silent.
                int own[2];
                if (::socketpair(AF_UNIX, SOCK_STREAM, 0, own) != 0 || ::dup2(own[1], 3) != 3)
                    return 91;
            }
            InstallerLink link = take_installer_link();
            if (link.present()) return 1;
            // Left alone: still open, still inherited by what the child starts.
            const int flags = ::fcntl(3, F_GETFD);
            if (flags < 0 || (flags & FD_CLOEXEC)) return 2;
            return std::getenv("KORVEX_START_REPORT") ? 3 : 0;
        });
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(byte_waiting(pair[0], 0)) << "the child wrote to a socket not its installer's";
        // No wait for a process that is no installer of this one.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

TEST(StartReport, TheStartGoesOnOnlyWithTheInstallersAnswer) {
    const std::string variable = "3:" + std::to_string(::getpid()) + ":0";
    struct Case {
        const char* name;
        const char* answer;  // nullptr: the installer closes without one
        InstallWord word;
    };
    const Case cases[] = {
        {"told to stay", "y", InstallWord::stay},
        {"told to close (an exit was asked for)", "c", InstallWord::close},
        {"installer closed without an answer", nullptr, InstallWord::refused},
        {"an answer it does not know", "?", InstallWord::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pair[0]);
            if (::dup2(pair[1], 3) != 3) ::_exit(90);
            ::setenv("KORVEX_START_REPORT", variable.c_str(), 1);
            InstallerLink link = take_installer_link();
            if (!link.present()) ::_exit(1);
            ::_exit(10 + static_cast<int>(confirm_start(link, std::chrono::seconds(10))));
        }
        ::close(pair[1]);
        ASSERT_TRUE(byte_waiting(pair[0], 10'000));
        char mark = 0;
        ASSERT_EQ(::read(pair[0], &mark, 1), 1);
        if (c.answer) {
            ASSERT_EQ(::write(pair[0], c.answer, 1), 1);
            // The child closes its end once it has the answer.
            ASSERT_TRUE(byte_waiting(pair[0], 10'000));
            EXPECT_EQ(::read(pair[0], &mark, 1), 0);
        }
        ::close(pair[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 10 + static_cast<int>(c.word));
    }
}

TEST(StartReport, ProgramsAreBoundWholeBeforeMain) {
    // A release that needs a function this system's libraries lack must fail before main,
    // not after its start was reported; the programs are linked as this test is.
    bool now = false;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_BIND_NOW)) now = true;
        if (d->d_tag == DT_FLAGS_1 && (d->d_un.d_val & DF_1_NOW)) now = true;
    }
    EXPECT_TRUE(now) << "linked for lazy binding";
}

}  // namespace
}  // namespace korvex::update
