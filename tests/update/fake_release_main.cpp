// The "new version" that the install tests put in place of the program. Started with no
// argument, it reports to the installing copy as the program does, goes on once that copy
// has taken the report, and leaves a mark beside itself saying whether it runs in a session
// of its own and which descriptors it has. With KORVEX_FAKE_LOCK naming a file it also marks
// whether the descriptor handed to it (4) is that file. With KORVEX_FAKE_SILENT=1 it never
// reports and waits to be ended, its process id in the file KORVEX_FAKE_PID_FILE names.
// With KORVEX_FAKE_PID_FILE it writes its process id there first; with
// KORVEX_FAKE_REPORT_WHEN naming a file, it reports only once that file exists. Told to close
// (an exit was asked for during the install, also after the answer to stay, until the
// installing copy ended), its mark ends in " closes" and it ends.
// With --where it prints the file it would update itself over; with --check <endpoint>
// <ca file> it runs an update check in a fresh process (for a test that changes what the
// system trusts around it) and prints "null" or the error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/commands.h"
#include "update/start_report.h"

namespace {

// Whole or not at all: the test reads it as soon as it is there.
void write_pid(const char* path) {
    const std::string temp = std::string(path) + ".part";
    if (FILE* out = std::fopen(temp.c_str(), "w")) {
        std::fprintf(out, "%d", static_cast<int>(::getpid()));
        std::fclose(out);
        std::rename(temp.c_str(), path);
    }
}

// The test says when to report by creating the file (at most 20 s).
void await_file(const char* path) {
    struct stat info {};
    for (int i = 0; i < 2000 && ::stat(path, &info) != 0; ++i) ::usleep(10'000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--where") {
        std::printf("%s\n", korvex::update::running_program().executable.c_str());
        return 0;
    }
    if (argc > 3 && std::string(argv[1]) == "--check") {
        korvex::update::Settings settings;
        settings.endpoint = argv[2];
        settings.ca_file = argv[3];
        settings.target = "linux";
        settings.arch = "x86_64";
        settings.current_version = "1.3.1";
        korvex::update::Pending state;
        auto answer = korvex::update::update_check(state, "pt-BR", settings);
        if (auto* text = std::get_if<std::string>(&answer))
            std::printf("%s", text->c_str());
        else
            std::printf("%s", std::get<nlohmann::ordered_json>(answer).dump().c_str());
        return 0;
    }
    if (const char* silent = std::getenv("KORVEX_FAKE_SILENT"); silent && *silent == '1') {
        if (const char* pid_file = std::getenv("KORVEX_FAKE_PID_FILE")) write_pid(pid_file);
        for (int i = 0; i < 600; ++i) ::usleep(100'000);
        return 3;
    }
    const char* lock = std::getenv("KORVEX_FAKE_LOCK");
    korvex::update::InstallerLink link = korvex::update::take_installer_link();
    if (const char* pid_file = std::getenv("KORVEX_FAKE_PID_FILE")) write_pid(pid_file);
    if (const char* go = std::getenv("KORVEX_FAKE_REPORT_WHEN")) await_file(go);
    korvex::update::InstallWord word = korvex::update::InstallWord::stay;
    if (link.present()) {
        word = korvex::update::confirm_start(link, std::chrono::seconds(10));
        if (word == korvex::update::InstallWord::refused) return 4;
        // Told to stay: the installing copy may still pass on an exit until it ends.
        if (word == korvex::update::InstallWord::stay &&
            korvex::update::late_install_word(link, std::chrono::seconds(10)) ==
                korvex::update::LateWord::close)
            word = korvex::update::InstallWord::close;
    }
    std::string mark = "session:";
    mark += ::getsid(0) == ::getpid() ? "own" : "inherited";
    mark += " fds:";
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(fds)) continue;
            mark += std::string(" ") + entry->d_name;
        }
        ::closedir(fds);
    }
    if (lock) {
        struct stat handed {
        }, named{};
        const bool same = ::fstat(4, &handed) == 0 && ::stat(lock, &named) == 0 &&
                          handed.st_ino == named.st_ino && handed.st_dev == named.st_dev;
        mark += same ? " instance:handed" : " instance:not-handed";
    }
    if (word == korvex::update::InstallWord::close) mark += " closes";
    std::string path = std::string(argv[0]) + ".started";
    std::string temp = path + ".part";
    if (FILE* out = std::fopen(temp.c_str(), "w")) {
        std::fputs(mark.c_str(), out);
        std::fclose(out);
        std::rename(temp.c_str(), path.c_str());
    }
    return 0;
}
