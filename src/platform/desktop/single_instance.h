// One running copy per user: a lock file held for the life of the first copy and a Unix
// socket on which it receives later launches. A later launch hands over its working
// folder and arguments and ends.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvex {

// The rendezvous names formed from the application identifier.
struct SingleInstanceNames {
    std::string lock;      // "{id}-sim": the lock file the running copy holds
    std::string socket;    // "{id}-sic": the socket it listens on
    std::string greeting;  // "{id}-siw": its answer to a hand-over
};
SingleInstanceNames single_instance_names(std::string_view app_id);

// $XDG_RUNTIME_DIR when it is a folder of this user's; otherwise a private folder under
// /tmp, created with mode 0700. Empty when neither is usable.
std::string single_instance_dir(std::string_view app_id);

// What a launch hands to the running copy (the program does not use it).
struct HandOver {
    std::string cwd;
    std::vector<std::string> args;
    friend bool operator==(const HandOver&, const HandOver&) = default;
};
std::string encode_hand_over(const HandOver& data);
std::optional<HandOver> decode_hand_over(std::string_view bytes);

// The first copy's side: the held lock and the listening socket. Closed on destruction.
struct InstanceOwner {
    int lock_fd = -1;
    int listen_fd = -1;
    std::string socket_path;
    InstanceOwner() = default;
    InstanceOwner(InstanceOwner&& other) noexcept;
    InstanceOwner& operator=(InstanceOwner&& other) noexcept;
    ~InstanceOwner();
};

// Whether another process holds the lock now (a cheap probe; the answer may be stale).
bool copy_running(const std::string& dir, const SingleInstanceNames& names);

// Takes the lock and listens, or nothing when another copy holds the lock. A socket file
// left by a copy that crashed is replaced. Throws std::runtime_error on system failures.
std::optional<InstanceOwner> try_own_instance(const std::string& dir,
                                              const SingleInstanceNames& names);

// The single instance as an installing copy hands it over (its lock file and its listening
// socket, as the new program finds them), or nothing when they are not that: `lock_fd` must
// be the lock file at its path under `dir`, locked through this very descriptor (or free, and
// locked now), and `listen_fd` a listening Unix stream socket bound to the socket's path,
// whose file is this user's. Anything else (a parent that only claims to be an installer)
// leaves both descriptors alone, and the launch claims the instance as any other.
std::optional<InstanceOwner> adopt_instance(const std::string& dir,
                                            const SingleInstanceNames& names, int lock_fd,
                                            int listen_fd);

// The launch's outcome: it owns the instance, or it handed over (or gave up after the
// timeout) and must end with exit code 0.
struct HandedOver {
    bool delivered = false;
};
using InstanceRole = std::variant<InstanceOwner, HandedOver>;

// Becomes the owner or hands over. While another copy holds the lock but does not listen
// yet (it is starting), it tries again until the timeout; when that copy ends meanwhile,
// this launch becomes the owner. The peer must run under this user's uid.
InstanceRole claim_instance(const std::string& dir, const SingleInstanceNames& names,
                            const HandOver& data,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds{10'000});

// The owner's side of one connection: accepts it (blocking), refuses a peer of another
// uid, reads the hand-over and answers the greeting. Nothing for a refused or broken one.
std::optional<HandOver> accept_hand_over(const InstanceOwner& owner,
                                         const SingleInstanceNames& names);

}  // namespace korvex
