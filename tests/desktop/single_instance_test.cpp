// The single-instance rendezvous: one owner, hand-overs to it, stale sockets, races and
// peers of another user.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desktop/single_instance.h"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// A fresh directory under /tmp for each test, made by mkdtemp from the template and removed with
// everything in it when the test ends, so no test sees another test's lock or socket.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/korvex-si-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// The names every test shares, derived from a test identifier rather than the program's own.
const SingleInstanceNames kNames = single_instance_names("br.korvex.test");

TEST(SingleInstance, NamesFromTheIdentifier) {
    const auto n = single_instance_names("br.korvex.app");
    // Each name is the identifier plus a fixed suffix: -sim for the lock file, -sic for the
    // socket, -siw for the greeting.
    EXPECT_EQ(n.lock, "br.korvex.app-sim");
    EXPECT_EQ(n.socket, "br.korvex.app-sic");
    EXPECT_EQ(n.greeting, "br.korvex.app-siw");
}

// The round trips cover an empty directory, an empty argument, non-ASCII text and spaces inside an
// argument; decoding yields nothing for empty input and for input that lacks its terminator.
TEST(SingleInstance, HandOverEncodingRoundTrips) {
    for (const HandOver& h : {HandOver{"/home/u", {}}, HandOver{"", {"a", "", "ç ã"}},
                              HandOver{"/x", {"--flag", "/path with spaces"}}})
        EXPECT_EQ(decode_hand_over(encode_hand_over(h)), h);
    EXPECT_FALSE(decode_hand_over(""));
    EXPECT_FALSE(decode_hand_over("no terminator"));
}

// Ownership lasts as long as the returned object: while it lives copy_running reports a copy and a
// second try fails, and once it leaves the scope the lock is released and both answers flip.
TEST(SingleInstance, OneOwnerAndTheLockGoesWithIt) {
    TempDir dir;
    EXPECT_FALSE(copy_running(dir.path, kNames));
    {
        auto owner = try_own_instance(dir.path, kNames);
        ASSERT_TRUE(owner);
        EXPECT_TRUE(copy_running(dir.path, kNames));
        EXPECT_FALSE(try_own_instance(dir.path, kNames));
    }
    EXPECT_FALSE(copy_running(dir.path, kNames));
    EXPECT_TRUE(try_own_instance(dir.path, kNames));
}

// The owner serves one hand-over on another thread while claim_instance, finding the lock held,
// connects and sends its HandOver; the role must say delivered and the owner must have received an
// equal value.
TEST(SingleInstance, SecondLaunchHandsOverToTheOwner) {
    TempDir dir;
    auto owner = try_own_instance(dir.path, kNames);
    ASSERT_TRUE(owner);
    std::optional<HandOver> received;
    std::thread server([&] { received = accept_hand_over(*owner, kNames); });
    const HandOver sent{"/tmp", {"x", "y"}};
    const InstanceRole role = claim_instance(dir.path, kNames, sent, 5s);
    server.join();
    ASSERT_TRUE(std::holds_alternative<HandedOver>(role));
    EXPECT_TRUE(std::get<HandedOver>(role).delivered);
    EXPECT_EQ(received, sent);
}

// A copy that crashed leaves its socket file behind, but not its lock.
TEST(SingleInstance, StaleSocketDoesNotBlockAStart) {
    TempDir dir;
    const std::string path = dir.path + "/" + kNames.socket;
    // The leftover is built by hand: bind creates the socket file, and closing the descriptor
    // leaves that file with nobody listening and no lock held, so the claim must end as the owner.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    listen(fd, 1);
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
    const InstanceRole role = claim_instance(dir.path, kNames, {"/", {}}, 2s);
    EXPECT_TRUE(std::holds_alternative<InstanceOwner>(role));
}

// The owner holds the lock but listens only a little later: the launch waits for it.
TEST(SingleInstance, LaunchDuringTheOwnersStartWaitsForIt) {
    TempDir dir;
    auto owner = try_own_instance(dir.path, kNames);
    ASSERT_TRUE(owner);
    // Not listening yet: take the socket away for a while.
    const std::string path = dir.path + "/" + kNames.socket;
    const std::string aside = path + ".aside";
    std::filesystem::rename(path, aside);
    // With the socket file renamed away the lock stays held but connects fail; after 200ms the
    // file comes back and one hand-over is served, so claim_instance has to keep retrying within
    // its 5s limit rather than take ownership or give up.
    std::thread owner_side([&] {
        std::this_thread::sleep_for(200ms);
        std::filesystem::rename(aside, path);
        accept_hand_over(*owner, kNames);
    });
    const InstanceRole role = claim_instance(dir.path, kNames, {"/", {}}, 5s);
    owner_side.join();
    ASSERT_TRUE(std::holds_alternative<HandedOver>(role));
    EXPECT_TRUE(std::get<HandedOver>(role).delivered);
}

// Launches racing each other: exactly one becomes the owner.
TEST(SingleInstance, RacingLaunchesEndWithOneOwner) {
    TempDir dir;
    std::atomic<int> owners{0};
    std::vector<InstanceRole> roles(4);
    std::vector<std::thread> launches;
    std::atomic<bool> done{false};
    // Four threads claim at once; the one owner serves the other three, so exactly three roles
    // must report delivery.
    for (int i = 0; i < 4; ++i)
        launches.emplace_back([&, i] {
            roles[i] = claim_instance(dir.path, kNames, {"/", {}}, 5s);
            if (std::holds_alternative<InstanceOwner>(roles[i])) {
                owners.fetch_add(1);
                // Serves the others' hand-overs.
                for (int n = 0; n < 3; ++n)
                    accept_hand_over(std::get<InstanceOwner>(roles[i]), kNames);
            }
        });
    for (auto& t : launches) t.join();
    EXPECT_EQ(owners, 1);
    int delivered = 0;
    for (const auto& role : roles)
        if (const auto* h = std::get_if<HandedOver>(&role)) delivered += h->delivered;
    EXPECT_EQ(delivered, 3);
}

// What an install hands over is taken as the single instance only when it is that: the lock
// file held through the handed descriptor and the socket listening at the instance's path.
TEST(SingleInstance, OnlyTheInstanceItselfIsAdoptedFromAHandOver) {
    struct Fds {
        int lock = -1;
        int listen = -1;
    };
    // A Unix socket of the given type, bound at path when one is given and listening when asked;
    // -1 when bind or listen fails.
    auto unix_socket = [](int type, const std::string& path, bool listening) {
        const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (!path.empty()) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
            if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
        }
        if (listening && listen(fd, 1) != 0) return -1;
        return fd;
    };
    auto open_file = [](const std::string& path) {
        return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    };
    struct Case {
        const char* name;
        // Sets up the descriptors in `dir`; `keep` holds what must stay open meanwhile.
        std::function<Fds(const std::string& dir, std::vector<int>& keep)> make;
        bool adopted;
    };
    // Only the first case, taken straight from a real owner, is the instance; each other case
    // breaks one condition: the wrong file, a lock not held through that descriptor, or a socket
    // of the wrong kind, path, state or family, or the two in each other's places.
    const Case cases[] = {
        {"the running instance's own lock and socket",
         [&](const std::string& dir, std::vector<int>&) {
             auto owner = try_own_instance(dir, kNames);
             // The descriptors are moved out of the owner, leaving -1 in its fields; the later
             // try_own_instance check shows the lock is still held after the owner object is gone.
             Fds fds{std::exchange(owner->lock_fd, -1), std::exchange(owner->listen_fd, -1)};
             return fds;
         },
         true},
        {"nothing but /dev/null twice",
         [&](const std::string&, std::vector<int>&) {
             return Fds{open("/dev/null", O_RDWR | O_CLOEXEC),
                        open("/dev/null", O_RDWR | O_CLOEXEC)};
         },
         false},
        {"the lock file, but locked by another copy",
         [&](const std::string& dir, std::vector<int>& keep) {
             auto owner = try_own_instance(dir, kNames);
             // The owner's own lock descriptor stays open in keep, so the flock stays with it; the
             // newly opened descriptor for the same file does not hold that lock, which adoption
             // has to notice.
             keep.push_back(std::exchange(owner->lock_fd, -1));
             return Fds{open_file(dir + "/" + kNames.lock), std::exchange(owner->listen_fd, -1)};
         },
         false},
        {"another file in the lock's place",
         [&](const std::string& dir, std::vector<int>&) {
             auto owner = try_own_instance(dir, kNames);
             return Fds{open_file(dir + "/other"), std::exchange(owner->listen_fd, -1)};
         },
         false},
        {"a socket pair instead of the listening socket",
         [&](const std::string& dir, std::vector<int>& keep) {
             auto owner = try_own_instance(dir, kNames);
             int pair[2];
             socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
             keep.push_back(pair[1]);
             // keep holds the pair's other end so pair[0] stays a connected socket for the whole
             // check.
             return Fds{std::exchange(owner->lock_fd, -1), pair[0]};
         },
         false},
        {"a socket bound at the instance's path but not listening",
         [&](const std::string& dir, std::vector<int>&) {
             // Here the lock is really held through this descriptor, so in this and the next three
             // cases only the socket is wrong.
             const int lock = open_file(dir + "/" + kNames.lock);
             flock(lock, LOCK_EX | LOCK_NB);
             return Fds{lock, unix_socket(SOCK_STREAM, dir + "/" + kNames.socket, false)};
         },
         false},
        {"a listening socket at another path",
         [&](const std::string& dir, std::vector<int>&) {
             const int lock = open_file(dir + "/" + kNames.lock);
             flock(lock, LOCK_EX | LOCK_NB);
             return Fds{lock, unix_socket(SOCK_STREAM, dir + "/elsewhere", true)};
         },
         false},
        {"a datagram socket at the instance's path",
         [&](const std::string& dir, std::vector<int>&) {
             const int lock = open_file(dir + "/" + kNames.lock);
             flock(lock, LOCK_EX | LOCK_NB);
             return Fds{lock, unix_socket(SOCK_DGRAM, dir + "/" + kNames.socket, false)};
         },
         false},
        {"a listening TCP socket",
         [&](const std::string& dir, std::vector<int>&) {
             const int lock = open_file(dir + "/" + kNames.lock);
             flock(lock, LOCK_EX | LOCK_NB);
             // Bound to loopback with port 0, so the system chooses the port.
             const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_in addr{};
             addr.sin_family = AF_INET;
             addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
             listen(fd, 1);
             return Fds{lock, fd};
         },
         false},
        {"the two swapped",
         [&](const std::string& dir, std::vector<int>&) {
             auto owner = try_own_instance(dir, kNames);
             return Fds{std::exchange(owner->listen_fd, -1), std::exchange(owner->lock_fd, -1)};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<int> keep;
        const Fds fds = c.make(dir.path, keep);
        ASSERT_GE(fds.lock, 0);
        ASSERT_GE(fds.listen, 0);
        // On refusal adopt_instance must leave both descriptors open, which the else branch checks
        // with F_GETFD before closing them itself.
        auto adopted = adopt_instance(dir.path, kNames, fds.lock, fds.listen);
        EXPECT_EQ(adopted.has_value(), c.adopted);
        if (adopted) {
            // It is the instance: a later launch hands over to it.
            EXPECT_FALSE(try_own_instance(dir.path, kNames));
            std::thread server([&] {
                // Bounded: a wrongly adopted socket may never see the launch.
                pollfd p{adopted->listen_fd, POLLIN, 0};
                if (poll(&p, 1, 10'000) == 1 && (p.revents & POLLIN))
                    accept_hand_over(*adopted, kNames);
            });
            const InstanceRole role = claim_instance(dir.path, kNames, {"/", {}}, 5s);
            server.join();
            const auto* handed = std::get_if<HandedOver>(&role);
            EXPECT_TRUE(handed && handed->delivered);
        } else {
            // Left alone: both still open.
            EXPECT_GE(fcntl(fds.lock, F_GETFD), 0);
            EXPECT_GE(fcntl(fds.listen, F_GETFD), 0);
            close(fds.lock);
            close(fds.listen);
        }
        // What a case kept for its setup is closed only after the checks, so another copy's lock
        // stayed held throughout.
        for (int fd : keep) close(fd);
    }
}

// A peer of another user is refused: nothing is handed over.
TEST(SingleInstance, PeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    TempDir dir;
    // The directory and then the socket are opened to every user so the child, once running as
    // another user id, can reach and connect to the socket; the refusal then cannot come from file
    // permissions.
    std::filesystem::permissions(dir.path, std::filesystem::perms::all);
    auto owner = try_own_instance(dir.path, kNames);
    ASSERT_TRUE(owner);
    std::filesystem::permissions(dir.path + "/" + kNames.socket, std::filesystem::perms::all);
    const pid_t child = fork();
    // The child leaves by _exit on every path, so it never runs the test framework's teardown or
    // TempDir's destructor, which would remove the parent's directory.
    if (child == 0) {
        // Exit codes tell the parent what happened: 2 when the user change fails, 3 when connect
        // fails, 1 when the owner sent any bytes back, 0 when recv gets none.
        if (setuid(65534) != 0) _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", dir.path.c_str(),
                      kNames.socket.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
        const char msg[] = "\x02\0\0\0/\0";
        send(fd, msg, 6, MSG_NOSIGNAL);
        char buf[64];
        _exit(recv(fd, buf, sizeof buf, 0) > 0 ? 1 : 0);  // no greeting expected
    }
    // The owner returns no hand-over for that peer, and the child must have ended normally with
    // code 0, having received nothing.
    EXPECT_FALSE(accept_hand_over(*owner, kNames));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace korvex
