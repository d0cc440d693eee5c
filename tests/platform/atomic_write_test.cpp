#include "platform/atomic_write.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "platform/file_size_limit.h"
#include "platform/os_error.h"
#include "support/unprivileged.h"

namespace {

// A step a test plans for the next fsync of this process, which comes between the write of
// a file and its rename: moving the folder there, or failing as a device would (the step
// answers the errno to fail with, or 0).
std::function<int()> next_fsync_step;

}  // namespace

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
