#include "platform/atomic_write.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_size_limit.h"
#include "platform/os_error.h"
#include "support/unprivileged.h"

namespace {

// A step a test plans for the next fsync of this process, which comes between the write of
// a file and its rename: moving the folder there, or failing as a device would (the step
// answers the errno to fail with, or 0).
std::function<int()> next_fsync_step;

// A step planned for the next temporary file this process makes beside a target (an exclusive
// creation of a name ending in ".tmp"): it answers the errno to refuse the creation with, or 0.
std::function<int()> next_temp_step;

// A step planned for the next resolution of a path to its real name, which a write that may
// replace a file makes between its first look at the file and the check that it may write it.
std::function<void()> next_realpath_step;

// What this process's file system pretends it cannot do: rename without replacing (the errno
// of the refusal, or 0), and make hard links.
int refuse_rename_flags = 0;
int refuse_links = 0;

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const std::size_t length = std::strlen(path);
    if (next_temp_step && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && length > 4 &&
        std::strcmp(path + length - 4, ".tmp") == 0) {
        const int error = std::exchange(next_temp_step, {})();
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned int flags) {
    if (flags != 0 && refuse_rename_flags != 0) {
        errno = refuse_rename_flags;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    if (refuse_links != 0) {
        errno = refuse_links;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}

extern "C" char* realpath(const char* path, char* resolved) noexcept {
    if (next_realpath_step) std::exchange(next_realpath_step, {})();
    using Real = char* (*)(const char*, char*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "realpath"));
    return real(path, resolved);
}

// This test program's own fsync: the planned step, then the system's.
extern "C" int fsync(int fd) {
    if (next_fsync_step) {
        const int error = std::exchange(next_fsync_step, {})();
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct AtomicWrite : testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("korvex-write-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Nothing but the expected entries is left in the folder (no temporary files).
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
};

TEST_F(AtomicWrite, CreatesAndReplacesKeepingPermissions) {
    const fs::path target = dir / "V15060405A.DAT";
    EXPECT_EQ(write_file_replacing(target, "abc\n"), std::nullopt);
    EXPECT_EQ(read(target), "abc\n");
    ::chmod(target.c_str(), 0640);
    EXPECT_EQ(write_file_replacing(target, std::string("x\0y", 3)), std::nullopt);
    EXPECT_EQ(read(target), std::string("x\0y", 3));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(write_file_replacing(target, ""), std::nullopt);
    EXPECT_EQ(read(target), "");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, ThroughASymbolicLinkTheLinkedFileIsReplaced) {
    const fs::path real = dir / "real.txt";
    const fs::path link = dir / "link.txt";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    EXPECT_EQ(write_file_replacing(link, "new"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(AtomicWrite, RefusesPathsThatNameNoRegularFile) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directories(dir / "sub");
    const std::string folder = "O caminho indicado é uma pasta, não um arquivo.";
    const std::string special =
        "O caminho indicado não é um arquivo comum (é um dispositivo, pipe ou socket).";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {(dir / "sub").string(), folder},
        {(dir / "sub").string() + "/", folder},
        {(dir / "new" / "").string(), folder},
        {dir.string() + "/sub/..", folder},
        {(dir / "pipe").string(), special},
        {"/dev/null", special},
        {(dir / "a").string() + std::string("\0b", 2),
         "O caminho do arquivo contém um caractere inválido (nulo)."},
        {"", system_error_text(ENOENT)},
    };
    for (const auto& [path, message] : cases) {
        EXPECT_EQ(write_file_replacing(path, "data"), message) << path;
    }
    EXPECT_EQ(entries(), 2u);
    EXPECT_FALSE(fs::exists(dir / "a"));
}

using fixtures::unprivileged;

TEST_F(AtomicWrite, AFileTheUserMayNotWriteIsNotReplaced) {
    // The folder lets anyone add files; the file itself is read-only.
    ::chmod(dir.c_str(), 0777);
    const fs::path target = dir / "V.DAT";
    std::ofstream(target) << "keep";
    ::chmod(target.c_str(), 0444);
    EXPECT_TRUE(unprivileged(
        [&] { return write_file_replacing(target, "new") == system_error_text(EACCES); }));
    EXPECT_EQ(read(target), "keep");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, WhereNoRenameCanGoAWritableFileIsWrittenInPlace) {
    // Each case as an unprivileged user, on a file root owns and everyone may write.
    struct Case {
        const char* name;
        mode_t folder_mode;
    };
    const Case cases[] = {
        {"read-only folder", 0555},  // no temporary file can be made beside it
        {"sticky folder", 01777},    // another user's file cannot be renamed over
        {"open folder", 0777},       // the new file could not be given root as its owner
    };
    ::chmod(dir.c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        fs::create_directory(folder);
        const fs::path target = folder / "V.DAT";
        std::ofstream(target) << "old";
        ::chmod(target.c_str(), 0666);
        ::chmod(folder.c_str(), c.folder_mode);
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        EXPECT_TRUE(unprivileged([&] { return !write_file_replacing(target, "new"); }));
        EXPECT_EQ(read(target), "new");
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
        ::chmod(folder.c_str(), 0755);
    }
}

TEST_F(AtomicWrite, AnInPlaceWriteThatFindsNoRoomLeavesTheOldFileWhole) {
    // A file everyone may write in a folder nobody may add to: written in place. The
    // process's file size limit stands for a full disk; the write must fail before a byte of
    // the old file is touched, whether the new text is longer or shorter.
    struct Case {
        const char* name;
        rlim_t limit;
        std::size_t new_size;
    };
    const std::string old_text(300, 'o');
    const Case cases[] = {
        {"no room at all, longer text", 0, 1000},
        {"no room at all, shorter text", 0, 10},
        {"room for part of the longer text", 500, 1000},
        {"room for less than the old file, shorter text", 100, 200},
    };
    ::chmod(dir.c_str(), 0755);
    const fs::path folder = dir / "read-only";
    fs::create_directory(folder);
    const fs::path target = folder / "V.DAT";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(folder.c_str(), 0755);
        std::ofstream(target, std::ios::trunc) << old_text;
        ::chmod(target.c_str(), 0666);
        ::chmod(folder.c_str(), 0555);
        EXPECT_TRUE(unprivileged([&] {
            ::signal(SIGXFSZ, SIG_IGN);  // the limit answers EFBIG instead of ending us
            const rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            return write_file_replacing(target, std::string(c.new_size, 'n')) ==
                   system_error_text(EFBIG);
        }));
        EXPECT_EQ(read(target), old_text);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
    }
    // Within the limit the same write goes through, shorter text included.
    EXPECT_TRUE(unprivileged([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2000, 2000};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && !write_file_replacing(target, "new");
    }));
    EXPECT_EQ(read(target), "new");
    ::chmod(folder.c_str(), 0755);
}

TEST_F(AtomicWrite, PastTheFileSizeLimitTheWriteFailsAndTheProcessGoesOn) {
    // The child stands for the program started under `prlimit --fsize=20000`: a wheel of
    // 25 KB, new or replacing a file, fails with the system's "File too large", leaves no
    // temporary file, and the next write is answered as usual.
    std::ofstream(dir / "old.DAT") << "keep";
    const pid_t pid = ::fork();
    if (pid == 0) {
        fail_writes_past_file_size_limit();
        const rlimit limit{20000, 20000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        const std::string wheel(25000, '1');
        const bool refused =
            write_file_replacing(dir / "new.DAT", wheel) == system_error_text(EFBIG) &&
            write_file_replacing(dir / "old.DAT", wheel) == system_error_text(EFBIG);
        const bool next_answered = !write_file_replacing(dir / "small.DAT", "ok");
        ::_exit(refused && next_answered ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(read(dir / "old.DAT"), "keep");
    EXPECT_EQ(read(dir / "small.DAT"), "ok");
    EXPECT_EQ(entries(), 2u);
}

// The open descriptions of `file` in this process.
int opens_of(const fs::path& file) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file) ++count;
    }
    return count;
}

TEST_F(AtomicWrite, InPlaceWritesOfOneFileTakeTurns) {
    // A folder nobody may add to sends the write in place. The test holds the file's lock as
    // a write in progress would: a write that does not get it in time fails with a clear
    // error and leaves the file whole; one whose turn comes while it waits goes through.
    ::chmod(dir.c_str(), 0755);
    const fs::path folder = dir / "read-only";
    fs::create_directory(folder);
    const fs::path target = folder / "V.DAT";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    const fs::path real = fs::canonical(target);
    const std::string busy =
        "O arquivo está sendo gravado por outra operação. Tente de novo em instantes.";
    EXPECT_TRUE(unprivileged([&] {
        auto report = [](const char* what) {
            std::fprintf(stderr, "%s\n", what);
            return false;
        };
        const int holder = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (holder < 0 || ::fcntl(holder, F_OFD_SETLK, &whole) != 0) return report("no lock");
        const auto refused = write_file_replacing(target, "a longer new text");
        if (refused != busy) return report(refused ? refused->c_str() : "written past the lock");
        if (read(target) != "old") return report("the old file changed");

        std::optional<std::string> result = "not run";
        std::thread writer([&] { result = write_file_replacing(target, "a longer new text"); });
        // Let go once the writer has the file open, as the other write would when it ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int opens = 0;
        while ((opens = opens_of(real)) < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ::close(holder);
        writer.join();
        if (opens < 2) return report("the writer never opened the file");
        return result == std::nullopt || report(result->c_str());
    }));
    EXPECT_EQ(read(target), "a longer new text");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
    ::chmod(folder.c_str(), 0755);
}

TEST_F(AtomicWrite, AFolderMovedDuringTheWriteKeepsNoTemporaryFile) {
    // The folder is moved between the write of the temporary file and its rename. The new
    // file still lands in the folder, wherever it went; a write that fails there leaves the
    // old file and nothing else.
    struct Case {
        const char* name;
        int fsync_error;
    };
    const Case cases[] = {{"the write goes on", 0}, {"the write then fails", EIO}};
    const fs::path before = dir / "pasta";
    const fs::path after = dir / "pasta movida";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(before);
        fs::remove_all(after);
        fs::create_directory(before);
        std::ofstream(before / "V.DAT") << "old";
        next_fsync_step = [&] {
            fs::rename(before, after);
            return c.fsync_error;
        };
        const auto result = write_file_replacing(before / "V.DAT", "new");
        next_fsync_step = {};
        EXPECT_FALSE(fs::exists(before));
        if (c.fsync_error == 0) {
            EXPECT_EQ(result, std::nullopt);
            EXPECT_EQ(read(after / "V.DAT"), "new");
        } else {
            EXPECT_EQ(result, system_error_text(c.fsync_error));
            EXPECT_EQ(read(after / "V.DAT"), "old");
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(after), {}), 1);
    }
}

const std::string kNotRegular =
    "O caminho indicado não é um arquivo comum (é um dispositivo, pipe ou socket).";
const std::string kIsFolder = "O caminho indicado é uma pasta, não um arquivo.";
const std::string kSwapped =
    "O arquivo foi trocado por outro durante a gravação; nada foi gravado. Tente de novo.";

// The answer of `write`, run on a thread of its own, if it comes within a generous while.
// A write that waits on a pipe is let go by opening the pipe for reading, so that a test of
// a write that hangs fails instead of hanging itself.
template <class Write>
auto answer_within_a_while(Write write, const fs::path& pipe) -> std::optional<decltype(write())> {
    std::optional<decltype(write())> answer;
    std::atomic<bool> answered{false};
    std::thread writer([&] {
        answer = write();
        answered = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    const bool in_time = answered;
    while (!answered) {
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0) ::close(reader);
        std::this_thread::yield();
    }
    writer.join();
    if (!in_time) return std::nullopt;
    return answer;
}

TEST_F(AtomicWrite, ANewFileKeepsWhatStandsAtItsName) {
    std::ofstream(dir / "file.DAT") << "keep";
    fs::create_symlink(dir / "nothing-yet", dir / "dangling.DAT");
    fs::create_symlink(dir / "file.DAT", dir / "link.DAT");
    ASSERT_EQ(::mkfifo((dir / "pipe.DAT").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.DAT");
    fs::create_symlink(dir / "folder.DAT", dir / "folder-link.DAT");
    struct Case {
        const char* name;
        bool taken;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"file.DAT", true, std::nullopt},  {"dangling.DAT", true, std::nullopt},
        {"link.DAT", true, std::nullopt},  {"pipe.DAT", true, std::nullopt},
        {"folder.DAT", false, kIsFolder},  {"folder-link.DAT", false, kIsFolder},
        {"free.DAT", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = answer_within_a_while(
            [&] { return write_new_file((dir / c.name).string(), "new"); }, dir / c.name);
        ASSERT_TRUE(written) << "the write never answered";
        EXPECT_EQ(written->taken, c.taken);
        EXPECT_EQ(written->error, c.error);
    }
    EXPECT_EQ(read(dir / "file.DAT"), "keep");
    EXPECT_FALSE(fs::exists(dir / "nothing-yet"));
    EXPECT_EQ(read(dir / "free.DAT"), "new");
    EXPECT_EQ(entries(), 7u);

    // In a folder the user may not add to, a taken name is kept all the same; a free one
    // cannot be made there.
    ::chmod(dir.c_str(), 0555);
    EXPECT_TRUE(unprivileged([&] {
        const NewFileWrite kept = write_new_file((dir / "file.DAT").string(), "new");
        const NewFileWrite refused = write_new_file((dir / "other.DAT").string(), "new");
        return kept.taken && !kept.error && !refused.taken &&
               refused.error == system_error_text(EACCES);
    }));
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(read(dir / "file.DAT"), "keep");
    EXPECT_EQ(entries(), 7u);
}

TEST_F(AtomicWrite, ANewFileNeverReplacesOneThatAppearsDuringItsWrite) {
    // Another program creates the target after the new file's first look and before its
    // text takes the name; on each kind of file system the other program's file stays, and
    // with the name free the new file is written whole. No temporary file is left behind.
    struct Case {
        const char* name;
        int rename_refusal;
        int link_refusal;
    };
    const Case cases[] = {
        {"renames without replacing", 0, 0},
        {"file system that cannot: a hard link", EINVAL, 0},
        {"kernel that cannot: a hard link", ENOSYS, 0},
        {"no such rename, no links: created in place", EINVAL, EPERM},
    };
    std::size_t files = 0;
    for (const Case& c : cases) {
        for (const bool appears : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (appears ? ", name taken meanwhile" : ""));
            const fs::path target = dir / ("V" + std::to_string(files) + ".DAT");
            refuse_rename_flags = c.rename_refusal;
            refuse_links = c.link_refusal;
            if (appears) {
                next_fsync_step = [&] {
                    std::ofstream(target) << "theirs";
                    return 0;
                };
            }
            const NewFileWrite written = write_new_file(target.string(), "a new text");
            next_fsync_step = {};
            refuse_rename_flags = refuse_links = 0;
            EXPECT_EQ(written.taken, appears);
            EXPECT_EQ(written.error, std::nullopt);
            EXPECT_EQ(read(target), appears ? "theirs" : "a new text");
            EXPECT_EQ(entries(), ++files);
        }
    }
}

// Something another program puts in a file's place: what, how, and the refusal of a write
// that finds it there instead of the file it saw.
struct SwapCase {
    const char* name;
    std::function<void(const fs::path&)> put;
    std::string error;
};

std::vector<SwapCase> things_put_in_place(const fs::path& other) {
    return {
        {"a socket",
         [](const fs::path& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof(address.sun_path) - 1);
             ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
             ::close(fd);
         },
         kNotRegular},
        {"a pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0666); }, kNotRegular},
        {"a link to another file", [other](const fs::path& p) { fs::create_symlink(other, p); },
         kSwapped},
        {"another file", [](const fs::path& p) { std::ofstream(p) << "troca"; }, kSwapped},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, kIsFolder},
    };
}

TEST_F(AtomicWrite, AnInPlaceWriteWritesOnlyTheFileItFound) {
    // The write goes in place (no temporary file may be made beside the file), and between
    // its first look and its opening of the file something else takes the file's place. The
    // write refuses it at once and writes nothing: neither the file moved aside nor whatever
    // stands in its place changes, and a pipe nobody reads does not hold it up.
    const fs::path other = dir / "outro.txt";
    const fs::path target = dir / "V.DAT";
    const fs::path aside = dir / "V.antigo";
    for (const SwapCase& c : things_put_in_place(other)) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target);
        std::ofstream(target) << "old";
        std::ofstream(other) << "outro";
        next_temp_step = [&] {
            fs::rename(target, aside);
            c.put(target);
            return EACCES;
        };
        const auto written = answer_within_a_while(
            [&] { return write_file_replacing(target.string(), "new"); }, target);
        next_temp_step = {};
        ASSERT_TRUE(written) << "the write never answered";
        EXPECT_EQ(*written, c.error);
        EXPECT_EQ(read(aside), "old");
        EXPECT_EQ(read(other), "outro");
        if (c.name == std::string("another file")) {
            EXPECT_EQ(read(target), "troca");
        }
        EXPECT_EQ(entries(), 3u);
    }
}

TEST_F(AtomicWrite, ASwapBeforeThePermissionCheckIsNamed) {
    // As an unprivileged user, a file that user may write is found at the first look; before
    // the check that the user may write it, something the user may not write takes its place
    // (put there by the same user, as another program of theirs would). The answer names the
    // swap or what now stands there, never a permission the file itself does not lack, and
    // nothing is written.
    const fs::path other = dir / "outro.txt";
    // Everyone may add to the folder; the file is root's when the tests run as root, so the
    // write would go in place.
    ::chmod(dir.c_str(), 0777);
    const fs::path target = dir / "V.DAT";
    const fs::path aside = dir / "V.antigo";
    for (const SwapCase& c : things_put_in_place(other)) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target);
        fs::remove_all(aside);
        std::ofstream(target) << "old";
        ::chmod(target.c_str(), 0666);
        std::ofstream(other) << "outro";
        ::chmod(other.c_str(), 0444);
        next_realpath_step = [&] {
            fs::rename(target, aside);
            c.put(target);
            ::chmod(target.c_str(), 0555);
        };
        EXPECT_TRUE(unprivileged([&] {
            const auto answer = write_file_replacing(target.string(), "new");
            if (answer == c.error) return true;
            std::fprintf(stderr, "answer: %s\n", answer ? answer->c_str() : "written");
            return false;
        }));
        next_realpath_step = {};
        EXPECT_EQ(read(aside), "old");
        EXPECT_EQ(read(other), "outro");
        EXPECT_EQ(entries(), 3u);
    }
}

TEST_F(AtomicWrite, APipeSwappedWithTheFileNeverHoldsUpAWrite) {
    // As an ordinary user, in a folder that user may not add to (so each write goes in place),
    // the file is written over and over while another program swaps it with a pipe as fast as
    // it can. Every write answers: written whole, or refused because a pipe stood in the file's
    // place or the file was swapped under it.
    constexpr int kWrites = 300;
    ::chmod(dir.c_str(), 0755);
    const fs::path folder = dir / "read-only";
    fs::create_directory(folder);
    const fs::path target = folder / "V.DAT";
    const fs::path pipe = folder / "fila";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0666);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    ::chmod(pipe.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    const std::string text(4096, 'n');

    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // One letter for each answer: written, pipe, swapped, or anything else.
        for (int i = 0; i < kWrites; ++i) {
            const auto answer = write_file_replacing(target, text);
            const char letter = !answer                  ? 'w'
                                : *answer == kNotRegular ? 'p'
                                : *answer == kSwapped    ? 's'
                                                         : 'x';
            if (::write(report[1], &letter, 1) != 1) ::_exit(3);
            if (letter == 'x') std::fprintf(stderr, "%s\n", answer->c_str());
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::atomic<bool> stop{false};
    long swaps = 0;
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, pipe.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    std::map<char, int> answers;
    int answered = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{report[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) break;
        char letter = 0;
        const ssize_t n = ::read(report[0], &letter, 1);
        if (n <= 0) break;
        ++answers[letter];
        ++answered;
    }
    if (answered < kWrites) ::kill(pid, SIGKILL);  // the write it was on never answered
    int status = 0;
    ::waitpid(pid, &status, 0);
    stop = true;
    swapper.join();
    ::close(report[0]);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(answered, kWrites) << "write " << answered + 1 << " never answered";
    EXPECT_EQ(answers['x'], 0);
    std::printf(
        "%d writes against %ld swaps: %d written, %d refused a pipe, %d found the file "
        "swapped\n",
        answered, swaps, answers['w'], answers['p'], answers['s']);
    // The regular file, under whichever name, holds the old text or the whole new one.
    const fs::path file = fs::is_regular_file(target) ? target : pipe;
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string now = read(file);
    EXPECT_TRUE(now == "old" || now == text) << now.size() << " bytes";
}

TEST_F(AtomicWrite, ADanglingLinkIsFollowedToTheFileItNames) {
    // A chain: a relative link to a link to a file that does not exist yet.
    fs::create_directory(dir / "real");
    fs::create_symlink("real/middle", dir / "link.txt");
    fs::create_symlink(dir / "real" / "V.DAT", dir / "real" / "middle");
    EXPECT_EQ(write_file_replacing((dir / "link.txt").string(), "new"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "real" / "middle"));
    EXPECT_EQ(read(dir / "real" / "V.DAT"), "new");

    // A link that names itself is refused, and stays a link.
    fs::create_symlink("loop", dir / "loop");
    EXPECT_EQ(write_file_replacing((dir / "loop").string(), "x"), system_error_text(ELOOP));
    EXPECT_TRUE(fs::is_symlink(dir / "loop"));
}

TEST_F(AtomicWrite, SystemFailuresCarryTheSystemMessage) {
    // A file stands where a folder is needed: even root cannot write below it.
    std::ofstream(dir / "plain") << "keep";
    const std::string below = (dir / "plain" / "V.DAT").string();
    create_parent_folders(below);
    EXPECT_EQ(write_file_replacing(below, "data"), system_error_text(ENOTDIR));
    EXPECT_EQ(write_file_replacing((dir / "missing" / "V.DAT").string(), "data"),
              system_error_text(ENOENT));
    EXPECT_EQ(read(dir / "plain"), "keep");
}

TEST_F(AtomicWrite, ParentFoldersAreCreatedOnDemand) {
    const fs::path target = dir / "a" / "b" / "V.TXT";
    create_parent_folders(target);
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_FALSE(fs::exists(target));
    create_parent_folders(target);  // already there
    create_parent_folders((dir / "x").string() + std::string("\0/y/z", 5));
    EXPECT_FALSE(fs::exists(dir / "x"));
    create_parent_folders("bare-name.txt");  // no parent: nothing happens
}

}  // namespace
}  // namespace korvex
