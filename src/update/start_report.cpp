#include "update/start_report.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "update/failure.h"

extern char** environ;

namespace korvex::update {
namespace {

// "{descriptor}:{installer's pid}:{handed descriptors}" in the new program's environment.
constexpr const char* kReportVariable = "KORVEX_START_REPORT";
// The descriptor the new program finds the hand-shake on; the handed ones follow it.
constexpr int kReportFd = 3;
constexpr int kMaxHanded = 8;
constexpr char kStarted = 'k';
constexpr char kTaken = 'y';
constexpr char kClose = 'c';
// How long the new program has to take the answer and close its end once it has it.
constexpr std::chrono::seconds kTakeTime{5};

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

// A started program that has not yet been told it stays: killed and waited for on every way
// out that does not release it.
struct Unconfirmed {
    pid_t pid = -1;
    Unconfirmed(const Unconfirmed&) = delete;
    Unconfirmed& operator=(const Unconfirmed&) = delete;
    explicit Unconfirmed(pid_t value) : pid(value) {}
    ~Unconfirmed() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
};

// This process's environment without a report variable of its own, with the new one.
std::vector<std::string> child_environment(std::size_t handed) {
    std::vector<std::string> out;
    const std::string prefix = std::string(kReportVariable) + "=";
    for (char** e = environ; e && *e; ++e)
        if (!std::string_view(*e).starts_with(prefix)) out.emplace_back(*e);
    out.push_back(prefix + std::to_string(kReportFd) + ":" + std::to_string(::getpid()) + ":" +
                  std::to_string(handed));
    return out;
}

// Forked rather than started with posix_spawn: only a forked child can ask, before the new
// program's first instruction (its dynamic loader's included), to be killed when this thread
// ends, so that an unconfirmed program never outlives a killed installer. Between the fork and
// the exec the child makes only async-signal-safe calls. `report_fd` and every `handed`
// descriptor lie above the ones the new program gets them as, so that none of the copies made
// for it overwrites another's source.
pid_t spawn(const std::string& program, const std::string& shown_as, int report_fd,
            std::span<const int> handed) {
    std::vector<std::string> environment = child_environment(handed.size());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argv0 = shown_as;
    char* argv[] = {argv0.data(), nullptr};
    const int first_free = kReportFd + 1 + static_cast<int>(handed.size());

    // The exec's failure comes back on a pipe that the exec itself closes.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(errno));
    Fd reader(ends[0]);
    Fd writer(::fcntl(ends[1], F_DUPFD_CLOEXEC, first_free));
    ::close(ends[1]);
    if (writer.fd < 0)
        throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(errno));

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(errno));
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &plain, nullptr);
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the installer is gone already
        // Each source is above its target, so the copy clears its close-on-exec flag.
        bool copied = ::dup2(report_fd, kReportFd) == kReportFd;
        for (std::size_t i = 0; copied && i < handed.size(); ++i)
            copied = ::dup2(handed[i], kReportFd + 1 + static_cast<int>(i)) ==
                     kReportFd + 1 + static_cast<int>(i);
        // Everything else ends at the exec.
        if (::close_range(static_cast<unsigned>(first_free), ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = first_free; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (copied) ::execve(program.c_str(), argv, envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(writer.fd, &error, sizeof error);
        ::_exit(127);
    }
    writer.reset();
    int error = 0;
    ssize_t n;
    while ((n = ::read(reader.fd, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(error));
    }
    return pid;
}

// Says `mark` to the other side; false when it is gone (never a SIGPIPE).
bool say(int fd, char mark) {
    ssize_t sent;
    while ((sent = ::send(fd, &mark, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == 1;
}

// What the other side said: its mark, 0 when it ended or closed the hand-shake first, -1
// when it said nothing within the time.
int await_report(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looked at once at least, also with no time left.
        const auto left =
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now())
                                       .count());
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR && left > 0) continue;
        if (ready <= 0) return -1;
        char mark = 0;
        const ssize_t n = ::read(fd, &mark, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? mark : 0;
    }
}

}  // namespace

AwaitingAnswer start_and_await_report(const std::string& program, const std::string& shown_as,
                                      std::chrono::milliseconds timeout,
                                      std::span<const int> handed) {
    if (handed.size() > kMaxHanded) throw std::invalid_argument("too many handed descriptors");
    const int above = kReportFd + 1 + static_cast<int>(handed.size());
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(errno));
    Fd ours(pair[0]);
    Fd theirs(::fcntl(pair[1], F_DUPFD_CLOEXEC, above));
    ::close(pair[1]);
    if (theirs.fd < 0)
        throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(errno));
    std::vector<std::unique_ptr<Fd>> copies;
    std::vector<int> sources;
    for (int fd : handed) {
        copies.push_back(std::make_unique<Fd>(::fcntl(fd, F_DUPFD_CLOEXEC, above)));
        if (copies.back()->fd < 0)
            throw Failure("a versão nova não pôde ser iniciada: " + os_error_text(errno));
        sources.push_back(copies.back()->fd);
    }

    Unconfirmed started(spawn(program, shown_as, theirs.fd, sources));
    theirs.reset();
    copies.clear();
    const int report = await_report(ours.fd, timeout);
    if (report != kStarted)
        throw Failure(report < 0 ? "a versão nova não pôde ser iniciada: ela não respondeu a tempo"
                                 : "a versão nova não pôde ser iniciada: ela terminou ao começar");
    return AwaitingAnswer(std::exchange(ours.fd, -1), std::exchange(started.pid, -1));
}

AwaitingAnswer::AwaitingAnswer(AwaitingAnswer&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)),
      pid_(std::exchange(other.pid_, -1)),
      answered_(std::exchange(other.answered_, false)) {}

AwaitingAnswer& AwaitingAnswer::operator=(AwaitingAnswer&& other) noexcept {
    if (this != &other) {
        drop();
        socket_ = std::exchange(other.socket_, -1);
        pid_ = std::exchange(other.pid_, -1);
        answered_ = std::exchange(other.answered_, false);
    }
    return *this;
}

AwaitingAnswer::~AwaitingAnswer() {
    drop();
}

void AwaitingAnswer::drop() {
    if (pid_ > 0 && !answered_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    answered_ = false;
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

bool AwaitingAnswer::waiting() const {
    if (socket_ < 0 || pid_ <= 0 || answered_) return false;
    // Ended (a zombie included), without reaping it: drop still waits for it.
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0)
        return false;
    // Its end closed, or anything said out of turn.
    pollfd p{socket_, POLLIN | POLLRDHUP, 0};
    while (::poll(&p, 1, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

void AwaitingAnswer::give(StartAnswer answer) {
    if (socket_ < 0 || pid_ <= 0 || answered_)
        throw std::logic_error("no new program awaits an answer");
    // The answer, then the new program's close of its end (or of its writing half): from
    // then on it no longer dies with this copy.
    const char mark = answer == StartAnswer::close ? kClose : kTaken;
    if (!say(socket_, mark) || await_report(socket_, kTakeTime) != 0) {
        drop();
        throw Failure("a versão nova não pôde ser iniciada: ela terminou ao começar");
    }
    answered_ = true;
    if (answer == StartAnswer::close) ::close(std::exchange(socket_, -1));
}

void AwaitingAnswer::pass_on_exit() {
    if (!answered_ || socket_ < 0) return;
    // Still this process's child, never waited for: the process id is its own.
    if (!say(socket_, kClose) && pid_ > 0) ::kill(pid_, SIGTERM);
    ::close(std::exchange(socket_, -1));
}

InstallerLink take_installer_link() {
    const char* value = std::getenv(kReportVariable);
    if (!value) return {};
    int fd = -1;
    long installer = 0;
    int handed = 0;
    const int fields = std::sscanf(value, "%d:%ld:%d", &fd, &installer, &handed);
    // Read once: the variable must not reach the programs this one starts.
    ::unsetenv(kReportVariable);
    if (fields < 2 || fd != kReportFd || installer <= 0 || handed < 0 || handed > kMaxHanded)
        return {};
    // Only the installer's own socket: any other descriptor 3 (a launcher's, a stale
    // variable's) is none of this program's business and stays as it is.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.pid != static_cast<pid_t>(installer) || peer.uid != ::geteuid() ||
        ::getppid() != static_cast<pid_t>(installer))
        return {};
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (fields == 2) {
        // An earlier release's installer takes the word at once, hands nothing over and
        // answers nothing: it gets its word here, and this copy waits for its end before
        // looking for a running copy.
        const int ended =
            static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(installer), 0));
        say(fd, kStarted);
        ::close(fd);
        if (ended >= 0) {
            pollfd p{ended, POLLIN, 0};
            while (::poll(&p, 1, 10'000) < 0 && errno == EINTR) {
            }
            ::close(ended);
        }
        return {};
    }
    InstallerLink link;
    link.fd = fd;
    link.installer = static_cast<pid_t>(installer);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    for (int i = 0; i < handed; ++i) {
        const int h = kReportFd + 1 + i;
        if (::fcntl(h, F_SETFD, FD_CLOEXEC) == 0) link.handed.push_back(h);
    }
    // Unconfirmed, this copy must not outlive the installer; one that ended before this
    // line finds the hand-shake closed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return link;
}

InstallWord confirm_start(InstallerLink& link, std::chrono::milliseconds wait) {
    if (!link.present()) return InstallWord::refused;
    Fd fd(std::exchange(link.fd, -1));
    if (!say(fd.fd, kStarted)) return InstallWord::refused;
    const int answer = await_report(fd.fd, wait);
    if (answer != kTaken && answer != kClose) return InstallWord::refused;
    // Decided: this copy no longer ends with the installing one, also while it closes.
    ::prctl(PR_SET_PDEATHSIG, 0);
    if (answer == kClose) return InstallWord::close;
    // Taken: the writing half closes (what the installing copy waits for); the reading half
    // stays open for a late word until the installing copy ends.
    if (::shutdown(fd.fd, SHUT_WR) == 0) link.fd = std::exchange(fd.fd, -1);
    return InstallWord::stay;
}

LateWord late_install_word(InstallerLink& link, std::chrono::milliseconds wait) {
    if (!link.present()) return LateWord::none;
    const int word = await_report(link.fd, wait);
    if (word < 0) return LateWord::pending;
    ::close(std::exchange(link.fd, -1));
    return word == kClose ? LateWord::close : LateWord::none;
}

}  // namespace korvex::update
