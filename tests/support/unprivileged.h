// Running a piece of a test without root's right to read and write any file.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::fixtures {

// Runs `body` in a child process as the unprivileged user "nobody" (65534) when the tests run
// as root, as themselves otherwise; answers whether it returned true. The body must only
// touch files that user may reach.
template <class Body>
bool unprivileged(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace korvex::fixtures
