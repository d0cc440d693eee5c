#include "update/start_report.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/os_error.h"
#include "update/failure.h"

extern char** environ;

namespace korvex::update {
namespace {

// "{descriptor}:{installer's pid}" in the new program's environment.
constexpr const char* kReportVariable = "KORVEX_START_REPORT";
// The descriptor the new program finds the hand-shake on.
constexpr int kReportFd = 3;
constexpr char kStarted = 'k';

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// This process's environment without a report variable of its own, with the new one.
std::vector<std::string> child_environment() {
    std::vector<std::string> out;
    const std::string prefix = std::string(kReportVariable) + "=";
    for (char** e = environ; e && *e; ++e)
        if (!std::string_view(*e).starts_with(prefix)) out.emplace_back(*e);
    out.push_back(prefix + std::to_string(kReportFd) + ":" + std::to_string(::getpid()));
    return out;
}

pid_t spawn(const std::string& program, int report_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) throw std::bad_alloc();
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        throw std::bad_alloc();
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // report_fd is above kReportFd, so the copy clears its close-on-exec flag.
    int error = posix_spawn_file_actions_adddup2(&actions, report_fd, kReportFd);
    if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, kReportFd + 1);
    if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
    if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (!error)
        error = posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> environment = child_environment();
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    if (!error)
        error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error) throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(error));
    return pid;
}

// What the new program said: its mark, 0 when it ended or closed the hand-shake first, -1
// when it said nothing within the time.
int await_report(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        char mark = 0;
        const ssize_t n = ::read(fd, &mark, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? mark : 0;
    }
}

}  // namespace

void start_and_await_report(const std::string& program, std::chrono::milliseconds timeout) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(errno));
    Fd ours(pair[0]);
    // Above the descriptor the new program expects, so that the copy made for it is a copy.
    Fd theirs(::fcntl(pair[1], F_DUPFD_CLOEXEC, kReportFd + 1));
    ::close(pair[1]);
    if (theirs.fd < 0)
        throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(errno));

    const pid_t pid = spawn(program, theirs.fd);
    theirs.reset();
    const int report = await_report(ours.fd, timeout);
    if (report == kStarted) return;
    // Whatever it is doing, it is not the program: it must not outlive the failed install.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw Failure(report < 0 ? "a versão nova não pôde ser iniciada: ela não respondeu a tempo"
                             : "a versão nova não pôde ser iniciada: ela terminou ao começar");
}

void report_start_to_installer(std::chrono::milliseconds wait) {
    const char* value = std::getenv(kReportVariable);
    if (!value) return;
    int fd = -1;
    long installer = 0;
    const bool parsed = std::sscanf(value, "%d:%ld", &fd, &installer) == 2;
    // Read once: the variable must not reach the programs this one starts.
    ::unsetenv(kReportVariable);
    struct stat st {};
    if (!parsed || fd != kReportFd || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Opened before the report, while the installer waits for it and so is still there; only
    // when it is this process's parent, so that a number reused by another process is never
    // waited for.
    int ended = -1;
    if (installer > 0 && ::getppid() == static_cast<pid_t>(installer))
        ended = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(installer), 0));
    const char mark = kStarted;
    // An installer that is gone already must not end this program with SIGPIPE.
    while (::send(fd, &mark, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (ended < 0) return;
    pollfd p{ended, POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(wait.count())) < 0 && errno == EINTR) {
    }
    ::close(ended);
}

}  // namespace korvex::update
