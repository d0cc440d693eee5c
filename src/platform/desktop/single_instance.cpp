/*
 * Keeps one running copy per user. The first copy takes an exclusive flock on a lock file in a
 * private directory and listens on a Unix socket beside it. Later copies connect, send their
 * working directory and arguments, and wait for a greeting. Each message is a four-byte
 * little-endian length followed by NUL-terminated fields, capped at 64 KiB, and both ends check
 * that the peer runs as the same user. InstanceOwner holds the lock and listening descriptors; its
 * destructor removes the socket file and releases the lock. adopt_instance rebuilds an owner from
 * inherited descriptors after verifying both.
 */
#include "platform/desktop/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace korvex {

namespace {

// Largest payload read_frame accepts; frame itself does not check the size.
constexpr std::size_t kMaxHandOver = 64 * 1024;
// Applies to each wait for readiness, not to a whole message, so a slow peer can take longer
// overall.
constexpr int kPeerTimeoutMs = 2000;

std::runtime_error system_failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// lstat rejects a symlink. The directory must belong to this effective user and have no group or
// other permission bits.
bool private_dir(const std::string& dir) {
    struct stat info {};
    return lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

sockaddr_un socket_address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, hence >=.
    if (path.size() >= sizeof(addr.sun_path))
        throw std::runtime_error("caminho longo demais para o soquete: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// SO_PEERCRED gives the peer's credentials from when the connection was made; only the uid is
// compared.
bool peer_is_this_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

// Waits until fd is ready for `events` or the time is up.
bool wait_fd(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = poll(&p, 1, timeout_ms);
        if (r > 0) return true;
        // A timeout or a real error ends the wait; an interrupt retries with the full timeout
        // again.
        if (r == 0 || errno != EINTR) return false;
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        if (!wait_fd(fd, POLLOUT, kPeerTimeoutMs)) return false;
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads exactly n bytes, or nothing.
std::optional<std::string> read_exact(int fd, std::size_t n) {
    std::string out(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        if (!wait_fd(fd, POLLIN, kPeerTimeoutMs)) return std::nullopt;
        const ssize_t r = recv(fd, out.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        // A zero read means the peer closed early, so a short message yields nothing at all.
        if (r <= 0) return std::nullopt;
        got += static_cast<std::size_t>(r);
    }
    return out;
}

std::string frame(std::string_view payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::string out(4, '\0');
    // Little-endian length: a 300-byte payload gives head bytes 0x2C, 0x01, 0, 0.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    out.append(payload);
    return out;
}

std::optional<std::string> read_frame(int fd) {
    auto head = read_exact(fd, 4);
    if (!head) return std::nullopt;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= std::uint32_t(static_cast<unsigned char>((*head)[i])) << (8 * i);
    // An oversized length is rejected before any buffer for it is allocated.
    if (n > kMaxHandOver) return std::nullopt;
    return read_exact(fd, n);
}

int open_lock(const std::string& path) {
    // O_NOFOLLOW refuses a symlink placed at the lock's name; mode 0600 applies only when the file
    // is created.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw system_failure("não foi possível abrir " + path);
    return fd;
}

// The copy that holds the lock answers, or -1 when nobody listens (yet).
int connect_owner(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_un addr = socket_address(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The lock file under its own name, and held through `fd`: a second flock through the same
// open file only confirms it, while a lock held through any other open file refuses it.
bool is_held_lock(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0 || lstat(path.c_str(), &named) != 0) return false;
    // Matching device and inode show the descriptor still refers to the file now at that name, not
    // to one that was unlinked or replaced.
    if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino || opened.st_uid != geteuid())
        return false;
    // Retried only on EINTR; any refusal means another open file holds the lock.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    return true;
}

// A Unix stream socket that listens on `path`, whose file is this user's socket.
bool is_listener_at(int fd, const std::string& path) {
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &length) != 0 || value != AF_UNIX)
        return false;
    length = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0 || value != SOCK_STREAM)
        return false;
    length = sizeof value;
    // A nonzero SO_ACCEPTCONN means listen() was called on this socket.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &length) != 0 || value == 0) return false;
    sockaddr_un bound{};
    socklen_t bound_length = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length) != 0 ||
        bound.sun_family != AF_UNIX || bound_length <= offsetof(sockaddr_un, sun_path))
        return false;
    // The bound name may lack a terminator, so its length is bounded by what getsockname filled
    // in.
    const std::size_t name_length =
        strnlen(bound.sun_path, bound_length - offsetof(sockaddr_un, sun_path));
    if (std::string_view(bound.sun_path, name_length) != path) return false;
    struct stat file {};
    return lstat(path.c_str(), &file) == 0 && S_ISSOCK(file.st_mode) && file.st_uid == geteuid();
}

}  // namespace

SingleInstanceNames single_instance_names(std::string_view app_id) {
    const std::string id(app_id);
    return {id + "-sim", id + "-sic", id + "-siw"};
}

std::string single_instance_dir(std::string_view app_id) {
    // XDG_RUNTIME_DIR is used when it is absolute and private. Otherwise a per-uid directory under
    // /tmp is used: app id "x" with uid 1000 gives /tmp/x-1000.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/' && private_dir(xdg))
        return xdg;
    const std::string dir = "/tmp/" + std::string(app_id) + "-" + std::to_string(geteuid());
    // EEXIST is accepted, but private_dir then rejects a directory that is someone else's or open
    // to others, and "" is returned.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return private_dir(dir) ? dir : std::string{};
}

std::string encode_hand_over(const HandOver& data) {
    // cwd comes first, then each argument, each ending in NUL: cwd "/h" with args {"-v"} gives
    // "/h\0-v\0".
    std::string out = data.cwd;
    out.push_back('\0');
    for (const auto& arg : data.args) {
        out += arg;
        out.push_back('\0');
    }
    return out;
}

std::optional<HandOver> decode_hand_over(std::string_view bytes) {
    // The trailing NUL is required, so every field, an empty cwd included, is terminated, and find
    // inside the loop always finds one.
    if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
    HandOver out;
    bool first = true;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        std::string part(bytes.substr(0, end));
        if (first)
            out.cwd = std::move(part);
        else
            out.args.push_back(std::move(part));
        first = false;
        bytes.remove_prefix(end + 1);
    }
    return out;
}

InstanceOwner::InstanceOwner(InstanceOwner&& other) noexcept
    : lock_fd(std::exchange(other.lock_fd, -1)),
      listen_fd(std::exchange(other.listen_fd, -1)),
      socket_path(std::move(other.socket_path)) {}

InstanceOwner& InstanceOwner::operator=(InstanceOwner&& other) noexcept {
    if (this != &other) {
        // Runs the current owner's cleanup first, removing its socket file and releasing its lock,
        // before taking over other's descriptors.
        this->~InstanceOwner();
        lock_fd = std::exchange(other.lock_fd, -1);
        listen_fd = std::exchange(other.listen_fd, -1);
        socket_path = std::move(other.socket_path);
    }
    return *this;
}

InstanceOwner::~InstanceOwner() {
    if (listen_fd >= 0) {
        // The socket file is unlinked only when this owner was listening on it.
        unlink(socket_path.c_str());
        close(listen_fd);
    }
    if (lock_fd >= 0) close(lock_fd);  // releases the lock
    listen_fd = lock_fd = -1;
}

// Probes without creating the file. A missing lock file means no copy is running, and EWOULDBLOCK
// means another open file holds the lock. Any other flock failure counts as not running.
bool copy_running(const std::string& dir, const SingleInstanceNames& names) {
    const int fd = open((dir + "/" + names.lock).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);  // releases the probe's own lock, if it got one
    return held;
}

std::optional<InstanceOwner> try_own_instance(const std::string& dir,
                                              const SingleInstanceNames& names) {
    InstanceOwner owner;
    owner.lock_fd = open_lock(dir + "/" + names.lock);
    if (flock(owner.lock_fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another copy owns the instance, which is an expected outcome, not an
        // error.
        if (errno == EWOULDBLOCK) return std::nullopt;
        throw system_failure("não foi possível travar " + names.lock);
    }
    // Whoever left a socket file behind no longer holds the lock: it is stale.
    owner.socket_path = dir + "/" + names.socket;
    const sockaddr_un addr = socket_address(owner.socket_path);
    // A leftover socket file must be removed, or bind fails because the name is in use.
    unlink(owner.socket_path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw system_failure("não foi possível criar o soquete");
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, 8) != 0) {
        close(fd);
        throw system_failure("não foi possível escutar em " + owner.socket_path);
    }
    owner.listen_fd = fd;
    return owner;
}

std::optional<InstanceOwner> adopt_instance(const std::string& dir,
                                            const SingleInstanceNames& names, int lock_fd,
                                            int listen_fd) {
    const std::string socket_path = dir + "/" + names.socket;
    // The descriptors must be distinct: the listener bound to exactly this socket path, and the
    // lock file at its name and held through lock_fd. On refusal both descriptors stay open and
    // remain the caller's.
    if (lock_fd < 0 || listen_fd < 0 || lock_fd == listen_fd ||
        !is_listener_at(listen_fd, socket_path) || !is_held_lock(lock_fd, dir + "/" + names.lock))
        return std::nullopt;
    InstanceOwner owner;
    owner.lock_fd = lock_fd;
    owner.listen_fd = listen_fd;
    owner.socket_path = socket_path;
    return owner;
}

InstanceRole claim_instance(const std::string& dir, const SingleInstanceNames& names,
                            const HandOver& data, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string path = dir + "/" + names.socket;
    for (;;) {
        // Each round first tries to become the owner, so if the owner exits between rounds, this
        // copy takes its place instead of waiting.
        if (auto owner = try_own_instance(dir, names)) return std::move(*owner);
        const int fd = connect_owner(path);
        if (fd >= 0) {
            bool delivered = false;
            // Delivered only when the peer is this user, the whole frame was written and the
            // answer equals the greeting. Once connected, the outcome is final and there is no
            // retry.
            if (peer_is_this_user(fd) && write_all(fd, frame(encode_hand_over(data)))) {
                const auto answer = read_frame(fd);
                delivered = answer && *answer == names.greeting;
            }
            close(fd);
            return HandedOver{delivered};
        }
        // Past the deadline, the hand-over is reported as not delivered.
        if (std::chrono::steady_clock::now() >= deadline) return HandedOver{false};
        // The owner holds the lock but does not listen yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<HandOver> accept_hand_over(const InstanceOwner& owner,
                                         const SingleInstanceNames& names) {
    const int fd = accept4(owner.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<HandOver> out;
    if (peer_is_this_user(fd)) {
        if (auto bytes = read_frame(fd)) {
            out = decode_hand_over(*bytes);
            // The greeting goes back only for a well-formed message, so the sender knows its
            // arguments arrived.
            if (out) write_all(fd, frame(names.greeting));
        }
    }
    close(fd);
    return out;
}

}  // namespace korvex
