// update_install: the verified package is started from beside the program file and, once it
// has said it runs, takes the program's place, and the process ends with code 0; any failure
// leaves the program as it was.
#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "answer_text.h"
#include "platform/os_error.h"
#include "support/unprivileged.h"
#include "test_signer.h"
#include "update/commands.h"
#include "update/install_journal.h"

// Every file this test program flushes to disk, by inode: the install must flush the new
// executable before it takes the program's place. Calls from the updater's code resolve to
// this definition before the C library's.
namespace {
std::mutex synced_mutex;
std::set<ino_t> synced;

// Moments the tests choose, in the process that sets them (a forked child has its own): each
// runs once, when set. A folder flushed: `on_folder_flush`. A lock taken exclusively:
// `after_exclusive_lock` (a start's sweep stretched). An exclusive lock found held:
// `on_busy_lock`. While `without_exchange` is set, the file system has no exchange rename,
// and it runs when one is asked for.
std::function<void()> on_folder_flush;
std::function<void()> after_exclusive_lock;
std::function<void()> on_busy_lock;
std::function<void()> without_exchange;

void run_once(std::function<void()>& hook) {
    if (!hook) return;
    const std::function<void()> now = std::exchange(hook, {});
    now();
}
}  // namespace

extern "C" int fsync(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        std::lock_guard lock(synced_mutex);
        synced.insert(st.st_ino);
    }
    const int result = static_cast<int>(::syscall(SYS_fsync, fd));
    if (S_ISDIR(st.st_mode)) run_once(on_folder_flush);
    return result;
}

extern "C" int flock(int fd, int operation) {
    const int result = static_cast<int>(::syscall(SYS_flock, fd, operation));
    const int error = errno;
    if ((operation & LOCK_EX) != 0 && result == 0) run_once(after_exclusive_lock);
    if ((operation & LOCK_EX) != 0 && result != 0 && error == EWOULDBLOCK) run_once(on_busy_lock);
    errno = error;
    return result;
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
    if ((flags & RENAME_EXCHANGE) != 0 && without_exchange) {
        without_exchange();
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

namespace korvex::update {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::release_comment;
using testing::TestKey;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct Install : ::testing::Test {
    fs::path folder;
    fs::path program;
    TestKey key;
    Settings settings;
    Pending state;
    // The new executable leaves a mark beside itself when it runs.
    std::string package = read_file(KORVEX_FAKE_RELEASE);
    std::vector<int> exit_codes;
    Installation installation;

    Install() {
        char pattern[] = "/tmp/korvex-install-test-XXXXXX";
        folder = ::mkdtemp(pattern);
        program = folder / "korvex";
        std::ofstream(program) << "old program";
        fs::permissions(program, fs::perms(0755));
        settings.public_key = key.public_key();
        settings.target = "linux";
        settings.arch = "x86_64";
        settings.current_version = "1.3.1";
        installation = {program.string(), [this](int code) { exit_codes.push_back(code); }};
    }
    ~Install() override {
        fs::permissions(folder, fs::perms(0700));
        fs::remove_all(folder);
    }

    // A check found 1.4.0, whose signature vouches for `signed_bytes`, and the download
    // brought `bytes`.
    void found_and_downloaded(const std::string& bytes) { found_and_downloaded(bytes, package); }
    void found_and_downloaded(const std::string& bytes, const std::string& signed_bytes) {
        state.found.value = Update{.version = "1.4.0",
                                   .current_version = "1.3.1",
                                   .signature = key.sign(signed_bytes, release_comment("1.4.0"))};
        state.downloaded.value = Package(bytes.begin(), bytes.end());
    }

    std::string wait_for_the_mark() {
        fs::path mark = program.string() + ".started";
        for (int i = 0; i < 500 && !fs::exists(mark); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::waitpid(-1, nullptr, 0);
        return fs::exists(mark) ? read_file(mark) : "<never started>";
    }

    void expect_untouched() {
        EXPECT_EQ(read_file(program), "old program");
        EXPECT_EQ(listing(folder), std::vector<std::string>{"korvex"});
        EXPECT_TRUE(exit_codes.empty());
    }
};

TEST_F(Install, RefusesWithoutAFoundUpdate) {
    state.downloaded.value = Package{1, 2, 3};
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "nenhuma atualização encontrada");
    expect_untouched();
}

TEST_F(Install, RefusesBeforeTheDownload) {
    found_and_downloaded(package);
    state.downloaded.value.reset();
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "a atualização ainda não foi baixada");
    expect_untouched();
    EXPECT_TRUE(state.found.value);
}

TEST_F(Install, ReplacesStartsAndEnds) {
    // A set-id program file: the file this process writes never carries those bits over.
    if (::geteuid() == 0) fs::permissions(program, fs::perms(06755));
    // A descriptor this process leaves open across exec: the new program must not get it.
    int inherited = ::open(program.c_str(), O_RDONLY);
    ASSERT_GE(inherited, 0);
    found_and_downloaded(package);
    auto answer = update_install(state, installation, settings);
    ::close(inherited);
    ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(answer)) << error_of(answer);
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(read_file(program), package);
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::mask, fs::perms(0755));
    EXPECT_TRUE(state.found.value);
    EXPECT_FALSE(state.downloaded.value);
    struct stat installed {};
    ASSERT_EQ(::stat(program.c_str(), &installed), 0);
    {
        std::lock_guard lock(synced_mutex);
        EXPECT_EQ(synced.count(installed.st_ino), 1u)
            << "the new executable was not flushed before it took the program's place";
    }

    // The new program was started in a session of its own with the standard three
    // descriptors only; the old one is gone.
    EXPECT_EQ(wait_for_the_mark(), "session:own fds: 0 1 2");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"korvex", "korvex.started"}));
}

// The program with its PT_INTERP entry blanked: what a shared library looks like.
std::string without_loader(std::string bytes) {
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr entry;
        const std::size_t at = header.e_phoff + i * sizeof entry;
        std::memcpy(&entry, bytes.data() + at, sizeof entry);
        if (entry.p_type != PT_INTERP) continue;
        entry.p_type = PT_NULL;
        std::memcpy(bytes.data() + at, &entry, sizeof entry);
    }
    return bytes;
}

// Every "from" in the bytes replaced by "to" of the same length.
std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
        bytes.replace(at, from.size(), to);
    return bytes;
}

TEST_F(Install, WhatThisMachineCannotRunIsRefusedBeforeAnythingIsTouched) {
    auto with_header = [&](auto edit) {
        std::string bytes = package;
        Elf64_Ehdr header;
        std::memcpy(&header, bytes.data(), sizeof header);
        edit(header);
        std::memcpy(bytes.data(), &header, sizeof header);
        return bytes;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"shell script", "#!/bin/sh\n: > \"$0.started\"\n"},
        {"digest-sized bytes", std::string(64, 'x')},
        {"too short for a header", package.substr(0, 40)},
        {"32-bit", with_header([](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; })},
        {"big-endian", with_header([](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; })},
        {"other machine", with_header([](Elf64_Ehdr& h) { h.e_machine = EM_AARCH64; })},
        {"object file", with_header([](Elf64_Ehdr& h) { h.e_type = ET_REL; })},
        {"no entry point", with_header([](Elf64_Ehdr& h) { h.e_entry = 0; })},
        {"shared library (no loader named)", without_loader(package)},
        {"program headers beyond the file",
         with_header([&](Elf64_Ehdr& h) { h.e_phoff = package.size() - 8; })},
        {"bad magic", with_header([](Elf64_Ehdr& h) { h.e_ident[1] = 'X'; })},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        found_and_downloaded(bytes, bytes);
        EXPECT_EQ(error_of(update_install(state, installation, settings)),
                  "não foi possível instalar a atualização: o pacote não é um programa x86_64 "
                  "para Linux");
        expect_untouched();
    }
}

TEST_F(Install, ANewProgramThatCannotStartPutsTheOldOneBack) {
    // A program whose loader is not there: the system refuses to execute it.
    std::string no_loader =
        replaced(package, "/lib64/ld-linux-x86-64.so.2", "/lib64/ld-linux-x86-64.so.X");
    ASSERT_NE(no_loader, package);
    found_and_downloaded(no_loader, no_loader);
    std::string error = error_of(update_install(state, installation, settings));
    EXPECT_EQ(error.find("a versão nova não pôde ser iniciada: "), 0u) << error;
    expect_untouched();
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::mask, fs::perms(0755));
}

TEST_F(Install, ANewProgramThatDoesNotReportItRunsPutsTheOldOneBack) {
    // Each is signed and passes the checks of the contents; none says it runs.
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
        const char* silent = "0";
    };
    const Case cases[] = {
        {"ends at once with code 1", read_file("/bin/false"),
         "a versão nova não pôde ser iniciada: ela terminou ao começar"},
        {"needs a library that is not there", replaced(package, "libcurl.so.4", "libkvxno.so.4"),
         "a versão nova não pôde ser iniciada: ela terminou ao começar"},
        {"runs without a word", package,
         "a versão nova não pôde ser iniciada: ela não respondeu a tempo", "1"},
    };
    installation.start_timeout = std::chrono::milliseconds(1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes.find("\x7f"
                               "ELF"),
                  std::string::npos);
        ::setenv("KORVEX_FAKE_SILENT", c.silent, 1);
        found_and_downloaded(c.bytes, c.bytes);
        EXPECT_EQ(error_of(update_install(state, installation, settings)), c.error);
        ::unsetenv("KORVEX_FAKE_SILENT");
        expect_untouched();
        EXPECT_EQ(fs::status(program).permissions() & fs::perms::mask, fs::perms(0755));
        // The silent one was ended and waited for: no child is left.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    }
}

TEST_F(Install, TheSingleInstanceGoesToTheNewProgramAndComesBackOnARefusal) {
    // The old copy's instance (here a lock file) is handed to the new program with its start,
    // so that it never finds the old copy as another running one.
    const fs::path lock = folder / "instance.lock";
    std::ofstream(lock) << "";
    const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    int handed = 0, taken_back = 0;
    installation.hand_over_instance = [&] {
        ++handed;
        return std::vector<int>{held};
    };
    installation.take_back_instance = [&] { ++taken_back; };
    ::setenv("KORVEX_FAKE_LOCK", lock.c_str(), 1);
    found_and_downloaded(package);
    auto answer = update_install(state, installation, settings);
    ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(answer)) << error_of(answer);
    EXPECT_EQ(wait_for_the_mark(), "session:own fds: 0 1 2 4 instance:handed");
    EXPECT_EQ(std::pair(handed, taken_back), std::pair(1, 0));

    // Refused: the old copy takes it back.
    fs::remove(program.string() + ".started");
    std::ofstream(program) << "old program";
    ::setenv("KORVEX_FAKE_SILENT", "1", 1);
    installation.start_timeout = std::chrono::milliseconds(500);
    found_and_downloaded(package);
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "a versão nova não pôde ser iniciada: ela não respondeu a tempo");
    ::unsetenv("KORVEX_FAKE_SILENT");
    ::unsetenv("KORVEX_FAKE_LOCK");
    EXPECT_EQ(std::pair(handed, taken_back), std::pair(2, 1));
    ::close(held);
    fs::remove(lock);
    exit_codes.clear();
    expect_untouched();
}

// Whether the process `pid` still runs (a zombie counts as ended).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The installing copy in a child process, installing a new program that never reports: its
// process id, and the silent program's once it runs (read from the file it writes).
struct SilentInstall {
    pid_t installer = -1;
    pid_t silent = -1;
};

SilentInstall start_silent_install(Install& t, std::chrono::milliseconds timeout) {
    const fs::path pid_file = t.folder.parent_path() / (t.folder.filename().string() + ".pid");
    fs::remove(pid_file);
    ::setenv("KORVEX_FAKE_SILENT", "1", 1);
    ::setenv("KORVEX_FAKE_PID_FILE", pid_file.c_str(), 1);
    t.found_and_downloaded(t.package);
    SilentInstall out;
    out.installer = ::fork();
    if (out.installer == 0) {
        Installation slow{t.program.string(), [](int code) { ::_exit(code); }, timeout};
        const std::string error = error_of(update_install(t.state, slow, t.settings));
        ::_exit(error == "a versão nova não pôde ser iniciada: ela não respondeu a tempo" ? 3 : 1);
    }
    ::unsetenv("KORVEX_FAKE_SILENT");
    ::unsetenv("KORVEX_FAKE_PID_FILE");
    for (int i = 0; i < 500 && out.silent <= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(pid_file) >> out.silent;
    }
    fs::remove(pid_file);
    return out;
}

TEST_F(Install, AnEndingSignalDuringTheWaitActsOnlyOnceTheInstallHasDecided) {
    // A logout's SIGTERM (or Ctrl+C, or a closed terminal) while the new program is awaited:
    // the install still decides, kills the silent program and drops its file and the note,
    // and only then does the signal end the copy.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const SilentInstall started = start_silent_install(*this, std::chrono::milliseconds(1500));
        ASSERT_GT(started.silent, 0) << "the new program did not start";
        ::kill(started.installer, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(started.installer, &status, 0), started.installer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(running(started.silent));
        if (running(started.silent)) ::kill(started.silent, SIGKILL);
        expect_untouched();
    }
}

// Waits (at most 10 s) until the file at `path` holds a process id; -1 when it never does.
pid_t await_pid(const fs::path& path) {
    pid_t pid = -1;
    for (int i = 0; i < 1000 && pid <= 0; ++i) {
        std::ifstream(path) >> pid;
        if (pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

// Waits (at most 10 s) for the process to end; whether it did.
bool ends(pid_t pid) {
    for (int i = 0; i < 1000 && running(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !running(pid);
}

TEST_F(Install, AnExitAskedWhileTheNewProgramIsAwaitedEndsItOnceItIsInPlace) {
    // The player asked the old copy to end (a logout, Ctrl+C, a closed terminal, the window's
    // or the page's exit) while the new one came up. The install goes through, and the new
    // copy is told to close instead of staying on screen in a session no terminal reaches.
    struct Case {
        const char* name;
        int signal;  // 0: an exit of the program's own that waits for the decision
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM},
        {"SIGINT", SIGINT},
        {"SIGHUP", SIGHUP},
        {"the program's own exit", 0},
    };
    const fs::path pid_file = folder.parent_path() / (folder.filename().string() + ".pid");
    const fs::path go = folder.parent_path() / (folder.filename().string() + ".go");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(program) << "old program";
        fs::remove(program.string() + ".started");
        fs::remove(pid_file);
        fs::remove(go);
        ::setenv("KORVEX_FAKE_PID_FILE", pid_file.c_str(), 1);
        ::setenv("KORVEX_FAKE_REPORT_WHEN", go.c_str(), 1);
        found_and_downloaded(package);
        const pid_t installer = ::fork();
        if (installer == 0) {
            if (c.signal == 0) {
                // The exit is asked for once the new program runs, before it reports.
                std::thread([&] {
                    if (await_pid(pid_file) <= 0 || !ask_exit_after_install()) ::_exit(7);
                    std::ofstream(go) << "";
                    await_install_decision();
                    ::_exit(6);  // the install was refused: the exit goes on
                }).detach();
            }
            Installation own{program.string(), [](int code) { ::_exit(code); }};
            (void)update_install(state, own, settings);
            ::_exit(5);
        }
        ::unsetenv("KORVEX_FAKE_PID_FILE");
        ::unsetenv("KORVEX_FAKE_REPORT_WHEN");
        const pid_t started = await_pid(pid_file);
        ASSERT_GT(started, 0) << "the new program did not start";
        if (c.signal != 0) {
            ::kill(installer, c.signal);
            std::ofstream(go) << "";
        }
        int status = 0;
        ASSERT_EQ(::waitpid(installer, &status, 0), installer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(wait_for_the_mark(), "session:own fds: 0 1 2 closes");
        EXPECT_TRUE(ends(started));
        if (running(started)) ::kill(started, SIGKILL);
        EXPECT_EQ(read_file(program), package);
        EXPECT_EQ(listing(folder), (std::vector<std::string>{"korvex", "korvex.started"}));
    }
    fs::remove(pid_file);
    fs::remove(go);
}

TEST_F(Install, AnExitThePageAsksForIsForTheInstallOnItsWayOnly) {
    // The page asks to leave right after it sent its install, which may not have begun yet:
    // the exit is that install's. Answered without ending the process, the request goes with
    // it and never closes a later install's new copy.
    const std::string refused = "a assinatura da atualização não confere";
    struct Step {
        const char* name;
        bool announced;    // the shell saw the install's request first
        bool tampered;     // the package is refused before anything is written
        bool exit_answer;  // what asking for the exit answers
        std::string mark;  // the new copy's, "" when none started
    };
    const Step steps[] = {
        {"no install on its way", false, false, false, "session:own fds: 0 1 2"},
        {"refused before it began", true, true, true, ""},
        {"installed after the refusal, nothing asked", false, false, false,
         "session:own fds: 0 1 2"},
        {"asked before it began, installed", true, false, true, "session:own fds: 0 1 2 closes"},
        {"the next install, nothing asked", false, false, false, "session:own fds: 0 1 2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::ofstream(program) << "old program";
        fs::remove(program.string() + ".started");
        exit_codes.clear();
        std::optional<InstallRequest> request;
        if (step.announced) request.emplace();
        const bool asked = ask_exit_after_install();
        EXPECT_EQ(asked, step.exit_answer);
        if (step.tampered)
            found_and_downloaded(package + "#");
        else
            found_and_downloaded(package);
        const Answer answer = update_install(state, installation, settings);
        request.reset();  // answered
        if (step.tampered) {
            EXPECT_EQ(error_of(answer), refused);
            expect_untouched();
            continue;
        }
        EXPECT_EQ(exit_codes, std::vector<int>{0});
        EXPECT_EQ(wait_for_the_mark(), step.mark);
    }
    EXPECT_FALSE(ask_exit_after_install());
}

TEST_F(Install, AProgramFileThatCannotBeReplacedRefusesTheInstallAndTheNewCopyIsToldNothing) {
    // The program file is a mount point (a container's volume): it cannot be renamed over.
    // The new program has said it runs, but is told nothing and ends; the old copy takes the
    // single instance back and answers the system's reason.
    const fs::path pid_file = folder.parent_path() / (folder.filename().string() + ".pid");
    const fs::path result = folder.parent_path() / (folder.filename().string() + ".result");
    fs::remove(pid_file);
    found_and_downloaded(package);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(program.c_str(), program.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        ::setenv("KORVEX_FAKE_PID_FILE", pid_file.c_str(), 1);
        int handed = 0, taken_back = 0;
        installation.hand_over_instance = [&] {
            ++handed;
            return std::vector<int>{};
        };
        installation.take_back_instance = [&] { ++taken_back; };
        const std::string error = error_of(update_install(state, installation, settings));
        std::ofstream(result) << error << "\n"
                              << handed << " " << taken_back << " " << exit_codes.size() << "\n"
                              << read_file(program) << "\n";
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for this user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string said = read_file(result);
    fs::remove(result);
    EXPECT_EQ(said, "não foi possível instalar a atualização: " + os_error_text(EBUSY) +
                        "\n1 1 0\nold program\n");
    const pid_t started = await_pid(pid_file);
    fs::remove(pid_file);
    ASSERT_GT(started, 0) << "the new program did not start";
    EXPECT_TRUE(ends(started));
    if (running(started)) ::kill(started, SIGKILL);
    expect_untouched();  // no mark: the new program never went on
}

TEST_F(Install, AnInstallKilledBeforeItDecidedLeavesTheOldProgramAndTheNextStartDropsTheRest) {
    // Nothing holds a SIGKILL (or a power cut): the program file is still the old one, and the
    // note beside it lets the next start drop the unconfirmed new program.
    const SilentInstall started = start_silent_install(*this, std::chrono::seconds(30));
    ASSERT_GT(started.silent, 0) << "the new program did not start";
    ::kill(started.installer, SIGKILL);
    ::waitpid(started.installer, nullptr, 0);
    // The unconfirmed program dies with its installer, though it never took the hand-shake.
    for (int i = 0; i < 500 && running(started.silent); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(running(started.silent));
    if (running(started.silent)) ::kill(started.silent, SIGKILL);
    EXPECT_EQ(read_file(program), "old program");
    // The program, the hidden new one, the note, the install's lock.
    ASSERT_EQ(listing(folder).size(), 4u);

    EXPECT_EQ(recover_interrupted_install(program.string()),
              "uma atualização interrompida foi descartada (1 arquivo(s)); " + program.string() +
                  " não mudou");
    expect_untouched();
    EXPECT_EQ(recover_interrupted_install(program.string()), "");
}

TEST_F(Install, AStartDropsOnlyWhatNoInstallIsDeciding) {
    struct stat old {};
    ASSERT_EQ(::stat(program.c_str(), &old), 0);
    const std::string note = (folder / ".korvex.instalacao").string();
    const std::string hidden = (folder / ".korvex.nova-AbC123").string();
    const std::string inode = std::to_string(old.st_ino) + "\n";
    struct Case {
        const char* name;
        std::string note;  // "" for none
        bool locked;
        std::string said;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"an install that never decided",
         inode,
         false,
         "uma atualização interrompida foi descartada (1 arquivo(s)); " + program.string() +
             " não mudou",
         {"korvex"}},
        {"one killed after the new program took the name", "1\n", false, "", {"korvex"}},
        {"no note: what an earlier install left",
         "",
         false,
         "cópias antigas do programa removidas de " + folder.string() + ": 1",
         {"korvex"}},
        {"an install is deciding",
         inode,
         true,
         "uma instalação está em andamento em " + folder.string() +
             "; o que ela deixar será verificado no próximo início",
         {".korvex.instalacao", ".korvex.nova-AbC123", "korvex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(hidden) << "new program";
        int lock = -1;
        if (!c.note.empty()) {
            std::ofstream(note) << c.note;
            lock = ::open(note.c_str(), O_RDONLY | O_CLOEXEC);
            if (c.locked) {
                ASSERT_EQ(::flock(lock, LOCK_EX), 0);
            }
        }
        EXPECT_EQ(recover_interrupted_install(program.string()), c.said);
        EXPECT_EQ(listing(folder), c.left);
        EXPECT_EQ(read_file(program), "old program");
        if (lock >= 0) ::close(lock);
        fs::remove(note);
        fs::remove(hidden);
    }
}

// Whether some process holds the lock an install holds beside the program.
bool install_locked(const fs::path& folder) {
    const int fd = ::open((folder / ".korvex.trava").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

TEST_F(Install, AnInstallHoldsItsLockFromBeforeItsNoteUntilItsDecision) {
    const SilentInstall started = start_silent_install(*this, std::chrono::seconds(30));
    ASSERT_GT(started.silent, 0) << "the new program did not start";
    EXPECT_TRUE(install_locked(folder));
    ::kill(started.installer, SIGKILL);
    ::waitpid(started.installer, nullptr, 0);
    // The lock ends with the installer: the new program it started (which dies with it, a
    // moment later) never had it.
    EXPECT_FALSE(install_locked(folder));
    for (int i = 0; i < 500 && running(started.silent); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running(started.silent)) ::kill(started.silent, SIGKILL);
}

// In a forked child: this process as the unprivileged user "nobody" when the tests run as
// root; itself otherwise. False when the switch failed.
bool as_nobody() {
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

// Waits (at most 10 s) for a byte or the end on `fd`.
void await_word(int fd) {
    pollfd readable{fd, POLLIN, 0};
    ::poll(&readable, 1, 10'000);
}

// Another process that takes something (`take` answers whether it could) and keeps it until
// it is released, for 10 s at most.
class Holder {
public:
    explicit Holder(const std::function<bool()>& take) {
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            if (!take() || ::write(ready[1], "y", 1) != 1) ::_exit(1);
            await_word(release[0]);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char byte = 0;
        holds_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { release(); }

    bool holds() const { return holds_; }

    // Lets it go; answers whether it then ended with code 0.
    bool release() {
        if (release_ >= 0) ::close(std::exchange(release_, -1));
        if (pid_ <= 0) return false;
        int status = 0;
        const bool ended = ::waitpid(std::exchange(pid_, -1), &status, 0) > 0;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holds_ = false;
};

TEST_F(Install, AStartNeverSweepsWhatAnInstallInAnotherProcessIsWriting) {
    // The moment a start once lost to: it found no note, and before it listed the folder an
    // install in another session wrote its note and its new program. That install holds the
    // install lock from before its note: here another process holds it with the new
    // program and a note not yet linked beside the program.
    Holder installer([&] {
        const int lock =
            ::open((folder / ".korvex.trava").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return false;
        std::ofstream(folder / ".korvex.nova-New123") << "new program";
        std::ofstream(folder / ".korvex.instalacao-Tmp123") << "1\n";
        return true;
    });
    ASSERT_TRUE(installer.holds()) << "the other process did not take the lock";

    EXPECT_EQ(recover_interrupted_install(program.string()),
              "a limpeza de " + folder.string() + " ficou para o próximo início: " +
                  (folder / ".korvex.trava").string() + " está em uso por outro processo");
    EXPECT_EQ(listing(folder),
              (std::vector<std::string>{".korvex.instalacao-Tmp123", ".korvex.nova-New123",
                                        ".korvex.trava", "korvex"}));

    // That install ended without a decision: the next start drops what it left.
    EXPECT_TRUE(installer.release());
    EXPECT_EQ(recover_interrupted_install(program.string()),
              "cópias antigas do programa removidas de " + folder.string() +
                  ": 1; notas de instalação incompletas removidas de " + folder.string() + ": 1");
    expect_untouched();
}

TEST_F(Install, ATemporaryNoteLeftByAKillIsSwept) {
    // Killed between writing its note under a temporary name and linking it: the install left
    // that file, and nothing else.
    struct stat old {};
    ASSERT_EQ(::stat(program.c_str(), &old), 0);
    const fs::path temp = folder / ".korvex.instalacao-Tmp123";
    const fs::path note = folder / ".korvex.instalacao";
    struct Case {
        const char* name;
        std::string note;  // "" for none
        std::string said;
    };
    const Case cases[] = {
        {"alone", "", "notas de instalação incompletas removidas de " + folder.string() + ": 1"},
        {"beside an undecided note", std::to_string(old.st_ino) + "\n",
         "uma atualização interrompida foi descartada (1 arquivo(s)); " + program.string() +
             " não mudou"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(temp) << "1\n";
        if (!c.note.empty()) std::ofstream(note) << c.note;
        EXPECT_EQ(recover_interrupted_install(program.string()), c.said);
        EXPECT_EQ(listing(folder), std::vector<std::string>{"korvex"});
        fs::remove(temp);
        fs::remove(note);
    }

    // An install clears it too before it writes its own note.
    std::ofstream(temp) << "1\n";
    {
        InstallJournal journal;
        begin_install_journal(journal, program.string());
        EXPECT_EQ(listing(folder),
                  (std::vector<std::string>{".korvex.instalacao", ".korvex.trava", "korvex"}));
        end_install_journal(journal);
    }
    expect_untouched();
}

// Runs `body` in a child process and answers the text it returned, or "<hung>" when the
// child had not ended by a generous deadline (it is then killed): a hang fails the test
// instead of stalling it.
template <class Body>
std::string in_child(Body body) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        const std::string text = body();
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::write(ends[1], text.data() + sent, text.size() - sent);
            if (n <= 0) ::_exit(1);
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string text;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd readable{ends[0], POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(ends[0], buf, sizeof buf);
        if (n > 0)
            text.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            ended = true;
    }
    ::close(ends[0]);
    if (!ended) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return ended ? text : "<hung> " + text;
}

TEST_F(Install, NothingPlantedUnderTheNotesNameBlocksAStartOrAnInstall) {
    // No install wrote these: a start goes on (and says so), an install refuses naming it, and
    // the object is left as it is.
    struct stat old {};
    ASSERT_EQ(::stat(program.c_str(), &old), 0);
    const fs::path note = folder / ".korvex.instalacao";
    const fs::path stale = folder / ".korvex.nova-Old123";
    struct Case {
        const char* name;
        std::function<bool()> plant;  // false: cannot be planted here
    };
    const Case cases[] = {
        {"a FIFO", [&] { return ::mkfifo(note.c_str(), 0600) == 0; }},
        {"a folder", [&] { return fs::create_directory(note); }},
        {"a dangling link",
         [&] {
             fs::create_symlink(folder / "nowhere", note);
             return true;
         }},
        {"a link to a note",
         [&] {
             std::ofstream(folder / "elsewhere") << old.st_ino << "\n";
             fs::create_symlink(folder / "elsewhere", note);
             return true;
         }},
        {"another user's file",
         [&] {
             if (::geteuid() != 0) return false;
             std::ofstream(note) << old.st_ino << "\n";
             return ::chown(note.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.plant()) {
            std::printf("[  SKIPPED ] %s: only root can plant it\n", c.name);
            continue;
        }
        std::vector<std::string> planted = listing(folder);
        std::ofstream(stale) << "what an earlier install left";

        // The start goes on, and drops what an earlier install left all the same.
        EXPECT_EQ(in_child([&] { return recover_interrupted_install(program.string()); }),
                  "há um objeto estranho em " + note.string() +
                      "; as atualizações só poderão ser instaladas depois que ele for "
                      "removido; cópias antigas do programa removidas de " +
                      folder.string() + ": 1");
        EXPECT_EQ(listing(folder), planted);

        found_and_downloaded(package);
        EXPECT_EQ(in_child([&] { return error_of(update_install(state, installation, settings)); }),
                  "não foi possível instalar a atualização: há um objeto estranho em " +
                      note.string() + "; remova-o e tente de novo");
        EXPECT_EQ(listing(folder), planted);
        EXPECT_TRUE(read_file(program) == "old program") << "the program was replaced";

        fs::remove_all(note);
        fs::remove(folder / "elsewhere");
        fs::remove(stale);
    }
}

TEST_F(Install, AReadOnlyProgramFileIsNotReplaced) {
    // The folder lets anyone add files; the program file itself is read-only.
    fs::permissions(folder, fs::perms(0777));
    fs::permissions(program, fs::perms(0555));
    found_and_downloaded(package);
    EXPECT_TRUE(fixtures::unprivileged([&] {
        std::string error = error_of(update_install(state, installation, settings));
        return error.find("não foi possível instalar a atualização: o programa " +
                          program.string() + " não permite gravação") == 0 &&
               listing(folder) == std::vector<std::string>{"korvex"};
    }));
    EXPECT_EQ(read_file(program), "old program");
}

TEST_F(Install, AFailedWriteLeavesNoTemporaryFile) {
    found_and_downloaded(package);
    // In a child limited to files of 4 KiB: the write of the new executable fails part-way.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error = error_of(update_install(state, installation, settings));
        ::_exit(error.find("não foi possível gravar a versão nova em " + folder.string()) == 0 ? 0
                                                                                               : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    expect_untouched();
}

TEST_F(Install, AFolderInThePlaceOfTheProgramIsNotReplaced) {
    fs::remove(program);
    fs::create_directory(program);
    found_and_downloaded(package);
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "não foi possível instalar a atualização: o programa " + program.string() +
                  " não foi encontrado");
    EXPECT_TRUE(fs::is_directory(program));
    EXPECT_EQ(listing(folder), std::vector<std::string>{"korvex"});
}

TEST(RunningProgram, IsTheProgramsOwnFileAlsoWhenTheLoaderStartedIt) {
    const std::string fake = fs::canonical(KORVEX_FAKE_RELEASE).string();
    auto where = [](const std::string& command) {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buf[4096];
            while (std::fgets(buf, sizeof buf, pipe)) out += buf;
            ::pclose(pipe);
        }
        return out;
    };
    EXPECT_EQ(where("'" + fake + "' --where"), fake + "\n");
    const char* loader = "/lib64/ld-linux-x86-64.so.2";
    if (!fs::exists(loader)) GTEST_SKIP() << "no dynamic loader at " << loader;
    EXPECT_EQ(where(std::string(loader) + " '" + fake + "' --where"), fake + "\n");
}

TEST_F(Install, BadSignatureLeavesTheProgramAndConsumesThePackage) {
    found_and_downloaded(package + "# tampered\n");
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "a assinatura da atualização não confere");
    expect_untouched();
    EXPECT_FALSE(state.downloaded.value);
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "a atualização ainda não foi baixada");
}

TEST_F(Install, UnwritableFolderChangesNothing) {
    if (::geteuid() == 0) {
        // Permission bits do not stop root; a sysfs folder does.
        const fs::path system_file = "/sys/kernel/uevent_seqnum";
        if (!fs::exists(system_file)) GTEST_SKIP() << "no folder that root cannot write to";
        std::string before = read_file(system_file);
        found_and_downloaded(package);
        EXPECT_EQ(error_of(update_install(state, {system_file.string(), installation.end_process},
                                          settings))
                      .find("não foi possível instalar a atualização: a pasta /sys/kernel não "
                            "permite gravação"),
                  0u);
        EXPECT_TRUE(exit_codes.empty());
        return;
    }
    fs::permissions(folder, fs::perms(0555));
    found_and_downloaded(package);
    std::string error = error_of(update_install(state, installation, settings));
    EXPECT_EQ(error.find("não foi possível instalar a atualização: a pasta " + folder.string() +
                         " não permite gravação"),
              0u)
        << error;
    fs::permissions(folder, fs::perms(0700));
    expect_untouched();
}

TEST_F(Install, MissingProgramFileIsAnError) {
    found_and_downloaded(package);
    fs::remove(program);
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "não foi possível instalar a atualização: o programa " + program.string() +
                  " não foi encontrado");
    EXPECT_TRUE(listing(folder).empty());
    EXPECT_TRUE(exit_codes.empty());
}

TEST_F(Install, AnotherUserWhoCanOnlyReadTheFolderBlocksNeitherAStartNorAnInstall) {
    // Another user (here "nobody", when the tests run as root) may read the program's folder:
    // it holds locks on every descriptor it can open there, for as long as it likes.
    fs::permissions(folder, fs::perms(0755));
    std::ofstream(folder / ".korvex.nova-Old123") << "what an earlier install left";
    Holder other([&] {
        const bool switched = ::geteuid() == 0 && as_nobody();
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int file = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
        if (dir < 0 || ::flock(dir, LOCK_EX | LOCK_NB) != 0 || file < 0 ||
            ::flock(file, LOCK_EX | LOCK_NB) != 0)
            return false;
        // Whatever else it can open beside the program (only as another user: this user's
        // own processes may hold this user's lock).
        if (switched) {
            for (const char* name : {".korvex.trava", ".korvex.instalacao"}) {
                const int fd =
                    ::open((folder / name).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
            }
        }
        return true;
    });
    ASSERT_TRUE(other.holds()) << "the other process did not take its locks";

    EXPECT_EQ(recover_interrupted_install(program.string()),
              "cópias antigas do programa removidas de " + folder.string() + ": 1");
    found_and_downloaded(package);
    const Answer answer = update_install(state, installation, settings);
    EXPECT_TRUE(std::holds_alternative<nlohmann::ordered_json>(answer)) << error_of(answer);
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(wait_for_the_mark(), "session:own fds: 0 1 2");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"korvex", "korvex.started"}));
    EXPECT_TRUE(other.release());
}

TEST_F(Install, AnInstallWaitsForAStartsSweepAndSaysAnotherInstallOnlyWhenThereIsOne) {
    // A start holds the install lock while it sweeps; here its sweep lasts until the install
    // has found the lock held.
    std::ofstream(folder / ".korvex.nova-Old123") << "what an earlier install left";
    int ready[2], go[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const pid_t start = ::fork();
    if (start == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        after_exclusive_lock = [&] {
            if (::write(ready[1], "y", 1) != 1) ::_exit(1);
            await_word(go[0]);
        };
        const std::string said = recover_interrupted_install(program.string());
        ::_exit(said == "cópias antigas do programa removidas de " + folder.string() + ": 1" ? 0
                                                                                             : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the start did not take the lock";
    ::close(ready[0]);
    bool met = false;
    on_busy_lock = [&] {
        met = true;
        ::close(go[1]);
    };
    found_and_downloaded(package);
    const Answer answer = update_install(state, installation, settings);
    on_busy_lock = {};
    if (!met) ::close(go[1]);
    EXPECT_TRUE(met) << "the install never met the start's lock";
    int status = 0;
    ASSERT_EQ(::waitpid(start, &status, 0), start);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::holds_alternative<nlohmann::ordered_json>(answer)) << error_of(answer);
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(wait_for_the_mark(), "session:own fds: 0 1 2");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"korvex", "korvex.started"}));
    fs::remove(folder / "korvex.started");
    exit_codes.clear();

    // Another install that is deciding: said as it is, at once.
    std::ofstream(program) << "old program";
    const SilentInstall deciding = start_silent_install(*this, std::chrono::seconds(30));
    ASSERT_GT(deciding.silent, 0) << "the new program did not start";
    found_and_downloaded(package);
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "não foi possível instalar a atualização: outra instalação está em andamento");
    ::kill(deciding.installer, SIGKILL);
    ::waitpid(deciding.installer, nullptr, 0);
    EXPECT_TRUE(ends(deciding.silent));
    if (running(deciding.silent)) ::kill(deciding.silent, SIGKILL);
    (void)recover_interrupted_install(program.string());
    expect_untouched();

    // A lock held past the wait by something that is no install: said as it is.
    std::ofstream(folder / ".korvex.nova-Old123") << "what an earlier install left";
    Holder holder([&] {
        const int fd =
            ::open((folder / ".korvex.trava").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    });
    ASSERT_TRUE(holder.holds()) << "the holder did not take the lock";
    const std::string lock = (folder / ".korvex.trava").string();
    EXPECT_EQ(recover_interrupted_install(program.string()),
              "a limpeza de " + folder.string() + " ficou para o próximo início: " + lock +
                  " está em uso por outro processo");
    found_and_downloaded(package);
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "não foi possível instalar a atualização: " + lock +
                  " está em uso por outro processo; tente de novo");
    EXPECT_TRUE(holder.release());
    fs::remove(folder / ".korvex.trava");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{".korvex.nova-Old123", "korvex"}));
}

TEST_F(Install, AnExitAskedBetweenTheAnswerAndTheOldCopysEndReachesTheNewCopy) {
    // The new copy has been told to stay; the old one still flushes the folder and ends its
    // note before it ends. An exit asked for then is passed on to the new copy.
    struct Case {
        const char* name;
        int signal;  // 0: the program's own exit (the page's, the window's)
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"the program's own exit", 0}};
    const fs::path note = folder / ".korvex.instalacao";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(program) << "old program";
        fs::remove(program.string() + ".started");
        found_and_downloaded(package);
        const pid_t installer = ::fork();
        if (installer == 0) {
            // The flush after the note went: the answer was given.
            std::function<void()> late = [&] {
                if (fs::exists(note)) {
                    on_folder_flush = late;
                    return;
                }
                if (c.signal != 0)
                    ::raise(c.signal);
                else if (!ask_exit_after_install())
                    ::_exit(7);
            };
            on_folder_flush = late;
            Installation own{program.string(), [](int code) { ::_exit(code); }};
            (void)update_install(state, own, settings);
            ::_exit(5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(installer, &status, 0), installer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(wait_for_the_mark(), "session:own fds: 0 1 2 closes");
        EXPECT_EQ(read_file(program), package);
        EXPECT_EQ(listing(folder), (std::vector<std::string>{"korvex", "korvex.started"}));
    }
}

TEST_F(Install, WhatAStartCannotRemoveIsNamedWithItsReason) {
    // The folder became read-only after an install was refused there (here: it belongs to
    // root and the start runs as "nobody"; or it lost its write bits): what the install left
    // stays, and the start says so instead of saying it dropped it.
    struct stat old {};
    ASSERT_EQ(::stat(program.c_str(), &old), 0);
    const fs::path note = folder / ".korvex.instalacao";
    const fs::path hidden = folder / ".korvex.nova-AbC123";
    const fs::path lock = folder / ".korvex.trava";
    const std::string reason = " (" + os_error_text(EACCES) + ")";
    struct Case {
        const char* name;
        bool with_note;
        bool with_lock;  // the install's own lock could not be removed either
        std::string said;
    };
    const Case cases[] = {
        {"an undecided install", true, false,
         "uma atualização interrompida não pôde ser descartada: não foi possível remover " +
             hidden.string() + ", " + note.string() + reason + "; " + program.string() +
             " não mudou"},
        {"an undecided install and its lock", true, true,
         "uma atualização interrompida não pôde ser descartada: não foi possível remover " +
             hidden.string() + ", " + note.string() + reason + "; " + program.string() +
             " não mudou"},
        {"what an earlier install left", false, false,
         "não foi possível remover " + hidden.string() + reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(folder, fs::perms(0755));
        std::ofstream(hidden) << "new program";
        if (c.with_note) std::ofstream(note) << old.st_ino << "\n";
        if (c.with_lock) std::ofstream(lock) << "";
        if (::geteuid() == 0) {
            for (const fs::path& file : {hidden, note, lock}) {
                if (fs::exists(file)) {
                    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
                }
            }
        } else {
            fs::permissions(folder, fs::perms(0555));
        }
        const std::vector<std::string> before = listing(folder);
        EXPECT_EQ(in_child([&] {
                      return as_nobody() ? recover_interrupted_install(program.string())
                                         : std::string("<no switch to nobody>");
                  }),
                  c.said);
        EXPECT_EQ(listing(folder), before);
        fs::permissions(folder, fs::perms(0700));
        for (const fs::path& file : {hidden, note, lock}) fs::remove(file);
    }
    expect_untouched();
}

TEST_F(Install, WithoutAnExchangeRenameOnlyANewCopyThatStillRunsTakesTheProgramsPlace) {
    // On a file system without the exchange rename the old program cannot be kept at hand:
    // the rename cannot be undone, so a new copy that has ended by then is never put in place.
    const fs::path pid_file = folder.parent_path() / (folder.filename().string() + ".pid");
    struct Case {
        const char* name;
        bool ends_first;
    };
    for (const Case c : {Case{"still runs", false}, Case{"ended before the rename", true}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(program) << "old program";
        fs::remove(program.string() + ".started");
        fs::remove(pid_file);
        exit_codes.clear();
        ::setenv("KORVEX_FAKE_PID_FILE", pid_file.c_str(), 1);
        pid_t started = -1;
        without_exchange = [&] {
            started = await_pid(pid_file);
            if (!c.ends_first || started <= 0) return;
            ::kill(started, SIGKILL);
            for (int i = 0; i < 1000 && running(started); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        found_and_downloaded(package);
        const Answer answer = update_install(state, installation, settings);
        without_exchange = {};
        ::unsetenv("KORVEX_FAKE_PID_FILE");
        fs::remove(pid_file);
        ASSERT_GT(started, 0) << "the new program did not start";
        if (!c.ends_first) {
            EXPECT_TRUE(std::holds_alternative<nlohmann::ordered_json>(answer)) << error_of(answer);
            EXPECT_EQ(exit_codes, std::vector<int>{0});
            EXPECT_EQ(wait_for_the_mark(), "session:own fds: 0 1 2");
            EXPECT_EQ(read_file(program), package);
            EXPECT_EQ(listing(folder), (std::vector<std::string>{"korvex", "korvex.started"}));
            continue;
        }
        EXPECT_EQ(error_of(answer), "a versão nova não pôde ser iniciada: ela terminou ao começar");
        expect_untouched();
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // the ended copy was waited for
    }
}

}  // namespace
}  // namespace korvex::update
